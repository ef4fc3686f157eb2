#include "app/MainForm.h"

#include "app/StartWithWindows.h"

#include "components/QueryEndSession.h"
#include "components/Tray.h"
#include "core/Address.h"
#include "core/ReplyCode.h"
#include "core/UpdateRules.h"
#include "core/Url.h"
#include "core/ValueText.h"
#include "detect/GetIPUnit.h"
#include "dialogs/AddHostForm.h"
#include "platform/ui/Application.h"
#include "platform/ui/Clock.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/Protect.h"
#include "platform/ui/Shell.h"

TfrmORBU* frmORBU = nullptr;

namespace {

constexpr int kMainIcon = 1;
constexpr int kWarningIcon = 2;
constexpr int kLastTryWidth = 120;
// Rows whose host is not updated: dark red on a light red.
constexpr COLORREF kWarningText = RGB(160, 0, 0);
constexpr COLORREF kWarningBackground = RGB(255, 228, 228);
const char kConfig[] = "config";
const char kCaption[] = "ORBU v3.07.28";
const char kUpdated[] = "Updated";
const char kNotUpdated[] = "Not Updated";
const char kErrorConnecting[] = "Error Connecting To Server";
const char kUpdatePath[] = "/cgi-bin/cgi_updateip.exe";
const char kDefaultServiceHost[] = "dyn.orbu.example";
constexpr unsigned kShortInterval = 10000;
constexpr unsigned kLanInterval = 300000;

// The service's domains when the settings name none, in the order shown.
const char* const kBuiltInDomains[] = {
    "dns.example",    "dynip.example",   "ethome.example",   "homeip.example", "hostpoint.example",
    "myhost.example", "mynet.example",   "netlink.example",  "orbu.example",   "ourhome.example",
    "selfhost.example", "webhop.example", "zonehost.example",
};

std::string& SettingsFileOverride() {
    static std::string path;
    return path;
}

bool SameTextAscii(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

}  // namespace

TfrmORBU::TfrmORBU(TComponent* AOwner) : TForm(AOwner, "TfrmORBU", TBorderStyle::Sizeable) {
    MinWidth = 462;
    MinHeight = 220;
    SetCaption("ORBU");
    SetBounds(0, 0, 462, 220);
    LoadIcon(kMainIcon);

    // Created in keyboard order: the list, then the panel and the controls on it.
    lvHosts = new TListView(this, this);
    lvHosts->Align = TAlign::Client;
    lvHosts->AddColumn("Host", 150);
    lvHosts->AddColumn("Status", 100);
    lvHosts->AddColumn("Last Message", 200);
    lvHosts->AddColumn("Last Try", kLastTryWidth);

    pnlOptions = new TPanel(this, this);
    pnlOptions->Align = TAlign::Bottom;
    pnlOptions->SetBounds(0, 0, 462, 56);

    cmdUpdateHost = new TButton(this, pnlOptions, "&Update Selected Host(s) Now", 88, 4, 161, 24);
    rbnModem = new TRadioButton(this, pnlOptions, "Modem", 223, 36, 57, 17, true);
    rbnCableDSL = new TRadioButton(this, pnlOptions, "Cable/DSL", 287, 36, 73, 17, false);
    rbnLAN = new TRadioButton(this, pnlOptions, "LAN", 367, 36, 49, 17, false);
    cmdAddHost = new TButton(this, pnlOptions, "&Add Host", 8, 4, 81, 24);
    cmdDeleteHost = new TButton(this, pnlOptions, "&Delete Host(s)", 8, 29, 81, 24);
    lblIPDetectionMethod = new TLabel(this, pnlOptions, "IP Detection Method", 119, 36, 98, 13);
    lblCurrentLocalIP = new TLabel(this, pnlOptions, "Current Local IP", 272, 12, 76, 13);
    txtLocalIP = new TEdit(this, pnlOptions, 360, 8, 89, 21, TEditOptions{true, false, 0});
    AlignControls();

    // The non-visual components, in design order.
    tmrGetIP = new TTimer(this);
    tmrGetIP->SetEnabled(false);
    tmrGetIP->SetInterval(kShortInterval);
    HTTP = new TIdHTTPComponent(this);
    HTTP->Request.ContentType = "text/html";
    HTTP->Request.Accept = "text/html, */*";
    HTTP->Request.UserAgent = "Mozilla/3.0 (compatible; Indy Library)";
    // Made before the tray, so that it outlives the tray that refers to it.
    mnuTray = new TPopupMenu(this);
    mnuTray->Add("Show ORBU", [this](TObject* s) { mnuShowClick(s); });
    mnuTray->Add("Update All Now", [this](TObject* s) { mnuUpdateAllClick(s); });
    mnuTray->Add("Start With Windows", [this](TObject* s) { mnuStartWithWindowsClick(s); });
    mnuTray->Add("View Update Log", [this](TObject* s) { mnuViewLogClick(s); });
    mnuTray->AddSeparator();
    mnuTray->Add("Exit", [this](TObject* s) { mnuExitClick(s); });
    mnuTray->SetDefault(kMenuShow);
    mnuTray->OnPopup = [this](TObject* s) { mnuTrayPopup(s); };
    Tray = new TTray(this);
    Tray->SetHint("Tilvask");
    Tray->Icon()->LoadFromResource(kMainIcon, GetSystemMetrics(SM_CXSMICON));
    QueryEndSession = new TQueryEndSession(this);
    Tray->PopupMenu = mnuTray;
    Tray->OnBalloonClick = [this](TObject* s) { mnuShowClick(s); };
    FNormalIcon.LoadFromResource(kMainIcon, GetSystemMetrics(SM_CXSMICON));
    FWarningIcon.LoadFromResource(kWarningIcon, GetSystemMetrics(SM_CXSMICON));
    lvHosts->OnItemColours = [](TListItem* item, COLORREF& text, COLORREF& background) {
        if (item->SubItem(0) != kNotUpdated) return;
        text = kWarningText;
        background = kWarningBackground;
    };
    FLog.Enabled = [] { return ReadFlagText(ServiceSetting("updatelog", "1"), true); };

    OnCreate = [this](TObject* s) { FormCreate(s); };
    OnDestroy = [this](TObject* s) { FormDestroy(s); };
    OnPaint = [this](TObject* s) { FormPaint(s); };
    tmrGetIP->OnTimer = [this](TObject* s) { tmrGetIPTimer(s); };
    txtLocalIP->OnChange = [this](TObject* s) { txtLocalIPChange(s); };
    rbnModem->OnClick = rbnCableDSL->OnClick = rbnLAN->OnClick = [this](TObject* s) { IPDetectionChange(s); };
    cmdAddHost->OnClick = [this](TObject* s) { cmdAddHostClick(s); };
    cmdDeleteHost->OnClick = [this](TObject* s) { cmdDeleteHostClick(s); };
    cmdUpdateHost->OnClick = [this](TObject* s) { cmdUpdateHostClick(s); };

    EchoHostProvider = [] { return ServiceSetting("echohost", kDefaultServiceHost); };
}

TfrmORBU::~TfrmORBU() {
    if (frmORBU == this) frmORBU = nullptr;
}

// ---- start-up, paint, teardown

void TfrmORBU::FormCreate(TObject*) {
    SetCaption(kCaption);
    DetectIP();
    OpenSettings();
    tmrGetIPTimer(this);
}

void TfrmORBU::FormPaint(TObject*) {
    if (!FFirstPaint) return;
    FFirstPaint = false;
    SendMessageA(Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
}

void TfrmORBU::FormDestroy(TObject*) {
    try {
        CloseSettings();
    } catch (const std::exception& e) {
        ReportError(e);
    }
}

// ---- settings

std::string TfrmORBU::SettingsFileName() {
    if (!SettingsFileOverride().empty()) return SettingsFileOverride();
    char path[MAX_PATH * 4];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof(path));
    std::string name(path, n);
    size_t slash = name.find_last_of("\\/");
    size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.erase(dot);
    return name + ".INI";
}

void TfrmORBU::SetSettingsFileForTest(const std::string& path) { SettingsFileOverride() = path; }

std::string TfrmORBU::ServiceSetting(const std::string& key, const std::string& dflt) {
    std::string value = Trim(TIniFile(SettingsFileName()).ReadString(kConfig, key, dflt));
    return value.empty() ? dflt : value;
}

std::vector<std::string> TfrmORBU::ServiceDomains() {
    std::vector<std::string> domains;
    std::string list = ServiceSetting("domains", "");
    size_t start = 0;
    while (start <= list.size() && !list.empty()) {
        size_t comma = list.find(',', start);
        std::string item = Trim(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        // A leading full stop would double the one that joins host name and domain.
        while (!item.empty() && item.front() == '.') item.erase(0, 1);
        if (!item.empty()) domains.push_back(item);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (domains.empty()) domains.assign(std::begin(kBuiltInDomains), std::end(kBuiltInDomains));
    return domains;
}

TIniFile& TfrmORBU::Settings() {
    if (!FIniFile) FIniFile = std::make_unique<TIniFile>(SettingsFileName());
    return *FIniFile;
}

void TfrmORBU::OpenSettings() {
    FIniFile = std::make_unique<TIniFile>(SettingsFileName());
    LoadConfig();
    LoadHosts();
}

void TfrmORBU::LoadConfig() {
    TIniFile& ini = Settings();
    SetHeight(ini.ReadInteger(kConfig, "frmheight", 220));
    SetWidth(ini.ReadInteger(kConfig, "frmwidth", 462));
    lvHosts->SetColumnWidth(0, ini.ReadInteger(kConfig, "c0width", 150));
    lvHosts->SetColumnWidth(1, ini.ReadInteger(kConfig, "c1width", 100));
    lvHosts->SetColumnWidth(2, ini.ReadInteger(kConfig, "c2width", 200));
    lvHosts->SetColumnWidth(3, ini.ReadInteger(kConfig, "c3width", kLastTryWidth));
    rbnModem->SetChecked(ini.ReadBool(kConfig, "rbnmodem", true));
    rbnCableDSL->SetChecked(ini.ReadBool(kConfig, "rbncabledsl", false));
    rbnLAN->SetChecked(ini.ReadBool(kConfig, "rbnlan", false));
}

void TfrmORBU::LoadHosts() {
    TIniFile& ini = Settings();
    std::vector<std::string> sections = ini.ReadSections();
    for (auto it = sections.begin(); it != sections.end(); ++it)
        if (SameTextAscii(*it, kConfig)) {
            sections.erase(it);
            break;
        }
    const std::string current = txtLocalIP->Text();
    for (const std::string& name : sections) {
        TListItem* row = lvHosts->Add();
        row->SetCaption(name);
        bool updated = ini.ReadBool(name, "updated", false) && ini.ReadString(name, "ip", kLoopbackPlaceholder) == current;
        row->AddSubItem(updated ? kUpdated : kNotUpdated);
        row->AddSubItem(ini.ReadString(name, "message", ""));
        row->AddSubItem(LastTryText(ini.ReadDateTime(name, "lasttry", 0)));
    }
    ShowTrayState();
}

void TfrmORBU::SaveConfig() {
    TIniFile& ini = Settings();
    ini.WriteInteger(kConfig, "frmheight", Height());
    ini.WriteInteger(kConfig, "frmwidth", Width());
    ini.WriteInteger(kConfig, "c0width", lvHosts->ColumnWidth(0));
    ini.WriteInteger(kConfig, "c1width", lvHosts->ColumnWidth(1));
    ini.WriteInteger(kConfig, "c2width", lvHosts->ColumnWidth(2));
    ini.WriteInteger(kConfig, "c3width", lvHosts->ColumnWidth(3));
    ini.WriteBool(kConfig, "rbnmodem", rbnModem->Checked());
    ini.WriteBool(kConfig, "rbncabledsl", rbnCableDSL->Checked());
    ini.WriteBool(kConfig, "rbnlan", rbnLAN->Checked());
}

void TfrmORBU::CloseSettings() {
    // The object is released even when saving fails, so nothing keeps using it afterwards.
    try {
        SaveConfig();
    } catch (...) {
        FIniFile.reset();
        throw;
    }
    FIniFile.reset();
}

// ---- the update exchange

void TfrmORBU::UpdateHost(const std::string& key) {
    TListItem* row = nullptr;
    for (int i = 0, n = lvHosts->Count(); i < n && !row; ++i) {
        TListItem* item = lvHosts->Item(i);
        if (item && item->Caption() == key) row = item;
    }
    if (!row) return;

    const std::string current = txtLocalIP->Text();
    if (current == kLoopbackPlaceholder) {
        FLog.NothingSent(key, current);
        const double now = Now();
        Settings().WriteBool(key, "updated", true);
        Settings().WriteString(key, "ip", current);
        Settings().WriteDateTime(key, "lasttry", now);
        row->SetSubItem(2, LastTryText(now));
        return;
    }

    std::string code, cause;
    std::vector<std::string> secrets;   // kept out of the log
    try {
        TIniFile& ini = Settings();
        const std::string account = ini.ReadString(key, "account", "none");
        const std::string stored = ini.ReadString(key, "password", "none");
        secrets = {stored};
        const std::string password = UnprotectPassword(stored);
        secrets = {stored, password, http::PercentEncodeQueryComponent(password)};
        const std::string hostname = ini.ReadString(key, "hostname", "none");
        const std::string domain = ini.ReadString(key, "domain", "none");
        auto endpoint = http::ParseHostPort(ServiceSetting("updatehost", kDefaultServiceHost), 80);
        if (!endpoint) throw Exception("The update host setting is not a host name");
        std::string target = std::string(kUpdatePath) + "?accountname=" + http::PercentEncodeQueryComponent(account) +
                             "&password=" + http::PercentEncodeQueryComponent(password) +
                             "&hostname=" + http::PercentEncodeQueryComponent(hostname) +
                             "&domainname=" + http::PercentEncodeQueryComponent(domain) +
                             "&ipaddress=" + http::PercentEncodeQueryComponent(current);
        const std::string body = HTTP->Get(http::BuildHttpUrl(endpoint->host, endpoint->port, target));
        code = ExtractReplyCode(body);
        if (auto message = MessageForCode(code, current)) row->SetSubItem(1, *message);
    } catch (const std::exception& e) {
        row->SetSubItem(1, kErrorConnecting);
        code.clear();
        cause = e.what();
    } catch (...) {
        row->SetSubItem(1, kErrorConnecting);
        code.clear();
        cause = "unknown error";
    }

    const bool updated = CodeMeansUpdated(code);
    FLog.Exchange(key, current, code, row->SubItem(1), updated, cause, secrets);
    const double now = Now();
    Settings().WriteString(key, "ip", current);
    Settings().WriteDateTime(key, "lasttry", now);
    row->SetSubItem(2, LastTryText(now));
    Settings().WriteString(key, "message", row->SubItem(1));
    if (updated) {
        row->SetSubItem(0, kUpdated);
        Settings().WriteBool(key, "updated", true);
    } else {
        row->SetSubItem(0, kNotUpdated);
        Settings().WriteBool(key, "updated", false);
    }
    NoteOutcome(key, updated, row->SubItem(1));
}

// ---- the check timer and the passes

void TfrmORBU::tmrGetIPTimer(TObject*) { RunTick(); }

bool TfrmORBU::RunTick() {
    tmrGetIP->SetEnabled(false);
    try {
        DetectIP();
        RetryFailedHosts();
        RefreshStaleHosts();
        UpdateChangedHosts();
    } catch (const std::exception& e) {
        // The rest of the tick is skipped; the error is shown first, then the timer runs again,
        // so that the program never stops updating in silence.
        ReportError(e);
        ShowFailureBalloon();
        tmrGetIP->SetEnabled(true);
        return false;
    }
    ShowFailureBalloon();
    tmrGetIP->SetEnabled(true);
    return true;
}

template <class Rule>
void TfrmORBU::RunPass(Rule rule) {
    const int count = lvHosts->Count();
    for (int i = 0; i < count; ++i) {
        TListItem* row = lvHosts->Item(i);
        if (!row) continue;
        const std::string key = row->Caption();
        if (rule(key)) UpdateHost(key);
    }
}

void TfrmORBU::RetryFailedHosts() {
    RunPass([this](const std::string& key) {
        TIniFile& ini = Settings();
        return RetryRule(ini.ReadBool(key, "updated", false), ini.ReadDateTime(key, "lasttry", 0), Now());
    });
}

void TfrmORBU::RefreshStaleHosts() {
    RunPass([this](const std::string& key) {
        TIniFile& ini = Settings();
        return RefreshRule(ini.ReadBool(key, "updated", false), ini.ReadDateTime(key, "lasttry", 0), Now());
    });
}

void TfrmORBU::UpdateChangedHosts() {
    RunPass([this](const std::string& key) {
        TIniFile& ini = Settings();
        return ChangedRule(ini.ReadBool(key, "updated", false), ini.ReadString(key, "ip", kLoopbackPlaceholder),
                           txtLocalIP->Text());
    });
}

void TfrmORBU::IPDetectionChange(TObject*) {
    DetectIP();
    tmrGetIP->SetInterval(rbnModem->Checked() || rbnCableDSL->Checked() ? kShortInterval : kLanInterval);
}

void TfrmORBU::txtLocalIPChange(TObject*) {
    if (tmrGetIP->Enabled() && !RunTick()) return;
    Tray->SetHint(Caption() + " - " + txtLocalIP->Text());
}

// ---- address detection

void TfrmORBU::DetectIP() {
    std::string address, method, why;
    if (rbnModem->Checked()) {
        address = GetModemIP();
        method = "Modem";
        why = "no dial-up connection with an address";
    } else if (rbnCableDSL->Checked()) {
        address = GetHostIP();
        method = "Cable/DSL";
        why = "the local host name gave no address but loopback";
    } else if (rbnLAN->Checked()) {
        // The echo client carries one request at a time: the pending one will set the address.
        if (EchoRequestPending()) return;
        address = GetExternalIP();
        method = "LAN";
        why = address.empty() ? "the echo endpoint's reply was empty"
                              : "the echo request failed or its reply was no address";
    } else
        return;
    // Logged before the text changes, since the change may run a whole tick.
    const std::string before = txtLocalIP->Text();
    if (address != before) FLog.AddressChanged(before, address);
    if (address.empty() || address == kLoopbackPlaceholder)
        NoteNoAddress(method, why);
    else
        FLastNoAddress.clear();
    txtLocalIP->SetText(address);
}

// The same detection failing tick after tick makes one line, not one every ten seconds.
void TfrmORBU::NoteNoAddress(const std::string& method, const std::string& why) {
    const std::string what = method + ": " + why;
    if (what == FLastNoAddress) return;
    FLastNoAddress = what;
    FLog.NoAddress(method, why);
}

// ---- commands

void TfrmORBU::ShowPleaseWait() {
    ShowMessageBox("Sorry, You'll Have to Wait For The Current Update To Finish", "Please Wait",
                   MB_OK | MB_ICONINFORMATION);
}

void TfrmORBU::RunExchange(const std::vector<std::string>& keys) {
    tmrGetIP->SetEnabled(false);
    try {
        for (const std::string& key : keys) UpdateHost(key);
    } catch (const std::exception& e) {
        ReportError(e);
    }
    ShowFailureBalloon();
    tmrGetIP->SetEnabled(true);
}

void TfrmORBU::ReportError(const std::exception& error) {
    const std::string text = error.what();
    if (text.rfind("Unable to write to ", 0) == 0) FLog.SettingsWriteFailed(text);
    HandleEscapedException(error);
}

void TfrmORBU::cmdAddHostClick(TObject*) {
    // No row may come in under a running pass or exchange.
    if (!tmrGetIP->Enabled()) {
        ShowPleaseWait();
        return;
    }
    frmAddHost->txtAccount->SetText("");
    frmAddHost->txtPassword->SetText("");
    frmAddHost->txtHostname->SetText("");
    frmAddHost->cboDomain->SetItemIndex(-1);
    if (frmAddHost->ShowModal() != mrOk) return;

    const std::string hostname = frmAddHost->txtHostname->Text();
    const std::string domain = frmAddHost->cboDomain->SelectedText();
    const std::string key = hostname + "." + domain;
    try {
        TIniFile& ini = Settings();
        ini.WriteString(key, "account", frmAddHost->txtAccount->Text());
        ini.WriteString(key, "password", ProtectPassword(frmAddHost->txtPassword->Text()));
        ini.WriteString(key, "hostname", hostname);
        ini.WriteString(key, "domain", domain);
    } catch (const std::exception& e) {
        ReportError(e);
        return;
    }

    TListItem* row = lvHosts->Add();
    row->SetCaption(key);
    row->AddSubItem(kNotUpdated);
    row->AddSubItem("");
    row->AddSubItem("");
    ShowTrayState();
    RunExchange({key});
}

void TfrmORBU::cmdDeleteHostClick(TObject*) {
    TListItem* row = lvHosts->Selected();
    if (!row) return;
    // No row may go from under a running pass or exchange.
    if (!tmrGetIP->Enabled()) {
        ShowPleaseWait();
        return;
    }
    if (ShowMessageBox("Really Delete Selected Host?", "Please Confirm", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1) !=
        IDYES)
        return;
    if (row->Index() < 0) return;
    const std::string key = row->Caption();
    try {
        Settings().EraseSection(key);
    } catch (const std::exception& e) {
        ReportError(e);
        return;
    }
    lvHosts->Delete(row);
    FOutcomes.erase(key);
    ShowTrayState();
}

void TfrmORBU::cmdUpdateHostClick(TObject*) {
    TListItem* row = lvHosts->Selected();
    if (!row) {
        ShowMessageBox("Select A Host To Update Before Clicking Here", "Choose Host", MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (!tmrGetIP->Enabled()) {
        ShowPleaseWait();
        return;
    }
    RunExchange({row->Caption()});
}

// ---- tray state, balloons and the tray menu

std::string TfrmORBU::LastTryText(double stamp) {
    SYSTEMTIME time;
    if (stamp <= 0 || !DecodeTimeStamp(stamp, time)) return {};
    char date[80] = {}, clock[80] = {};
    GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &time, nullptr, date, sizeof(date));
    GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &time, nullptr, clock, sizeof(clock));
    return std::string(date) + " " + clock;
}

void TfrmORBU::ShowTrayState() {
    const int total = lvHosts->Count();
    int updated = 0;
    bool warning = false;
    for (int i = 0; i < total; ++i) {
        TListItem* row = lvHosts->Item(i);
        if (!row) continue;
        if (row->SubItem(0) == kUpdated) ++updated;
        if (row->SubItem(0) == kNotUpdated) warning = true;
    }
    const std::string line =
        total == 0 ? std::string() : std::to_string(updated) + " of " + std::to_string(total) + " hosts updated";
    if (line != Tray->HintLine()) Tray->SetHintLine(line);
    if (warning != FTrayWarning) {
        FTrayWarning = warning;
        Tray->SetIcon(warning ? &FWarningIcon : &FNormalIcon);
    }
}

void TfrmORBU::NoteOutcome(const std::string& key, bool updated, const std::string& message) {
    auto known = FOutcomes.find(key);
    const bool wasFailing = known != FOutcomes.end() && !known->second;
    FOutcomes[key] = updated;
    if (!updated && !wasFailing) FNewFailures.emplace_back(key, message);
    ShowTrayState();
}

void TfrmORBU::ShowFailureBalloon() {
    if (FNewFailures.empty()) return;
    const auto& [key, message] = FNewFailures.front();
    const size_t count = FNewFailures.size();
    if (count == 1)
        Tray->ShowBalloon("Host Not Updated", key + ": " + message);
    else
        Tray->ShowBalloon(std::to_string(count) + " Hosts Not Updated",
                          key + ": " + message + "\nand " + std::to_string(count - 1) + " more");
    FNewFailures.clear();
}

void TfrmORBU::mnuShowClick(TObject*) {
    if (!Application) return;
    Application->Restore();
    Application->BringToFront();
}

void TfrmORBU::mnuUpdateAllClick(TObject*) {
    if (!tmrGetIP->Enabled()) {
        ShowPleaseWait();
        return;
    }
    std::vector<std::string> keys;
    for (int i = 0, n = lvHosts->Count(); i < n; ++i)
        if (TListItem* row = lvHosts->Item(i)) keys.push_back(row->Caption());
    RunExchange(keys);
}

void TfrmORBU::mnuStartWithWindowsClick(TObject*) { SetStartWithWindows(!StartsWithWindows()); }

void TfrmORBU::mnuViewLogClick(TObject*) {
    const std::string path = TUpdateLog::FileName();
    if (!ShellOpen(path)) ShowMessageBox("Unable to open " + path, "View Update Log", MB_OK | MB_ICONINFORMATION);
}

// Posted, so that the menu has closed before the window does; closing ends the program and saves
// the window settings as the close box does.
void TfrmORBU::mnuExitClick(TObject*) { PostMessageA(Handle(), WM_CLOSE, 0, 0); }

void TfrmORBU::mnuTrayPopup(TObject*) { mnuTray->SetChecked(kMenuStartWithWindows, StartsWithWindows()); }
