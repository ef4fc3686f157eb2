#include "app/MainForm.h"

#include "components/QueryEndSession.h"
#include "components/Tray.h"
#include "core/Address.h"
#include "core/ReplyCode.h"
#include "core/UpdateRules.h"
#include "core/Url.h"
#include "detect/GetIPUnit.h"
#include "dialogs/AddHostForm.h"
#include "platform/ui/Application.h"
#include "platform/ui/Clock.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Protect.h"

TfrmORBU* frmORBU = nullptr;

namespace {

constexpr int kMainIcon = 1;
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
    SetDesignSize(462, 220);
    LoadIcon(kMainIcon);

    // Created in keyboard order: the list, then the panel and the controls on it.
    lvHosts = new TListView(this, this);
    lvHosts->Align = TAlign::Client;
    lvHosts->AddColumn("Host", 150);
    lvHosts->AddColumn("Status", 100);
    lvHosts->AddColumn("Last Message", 200);

    pnlOptions = new TPanel(this, this, {.Align = TAlign::Bottom, .Width = 462, .Height = 56});

    cmdUpdateHost = new TButton(this, pnlOptions,
                                {.Caption = "&Update Selected Host(s) Now", .Left = 88, .Top = 4, .Width = 161, .Height = 24});
    rbnModem = new TRadioButton(
        this, pnlOptions, {.Caption = "Modem", .Left = 223, .Top = 36, .Width = 57, .Height = 17, .Checked = true});
    rbnCableDSL =
        new TRadioButton(this, pnlOptions, {.Caption = "Cable/DSL", .Left = 287, .Top = 36, .Width = 73, .Height = 17});
    rbnLAN = new TRadioButton(this, pnlOptions, {.Caption = "LAN", .Left = 367, .Top = 36, .Width = 49, .Height = 17});
    cmdAddHost = new TButton(this, pnlOptions, {.Caption = "&Add Host", .Left = 8, .Top = 4, .Width = 81, .Height = 24});
    cmdDeleteHost =
        new TButton(this, pnlOptions, {.Caption = "&Delete Host(s)", .Left = 8, .Top = 29, .Width = 81, .Height = 24});
    lblIPDetectionMethod = new TLabel(
        this, pnlOptions, {.Caption = "IP Detection Method", .Left = 119, .Top = 36, .Width = 98, .Height = 13});
    lblCurrentLocalIP =
        new TLabel(this, pnlOptions, {.Caption = "Current Local IP", .Left = 272, .Top = 12, .Width = 76, .Height = 13});
    txtLocalIP = new TEdit(this, pnlOptions,
                           {.Left = 360, .Top = 8, .Width = 89, .Height = 21, .ReadOnly = true, .TabStop = false});
    AlignControls();

    // The non-visual components, in design order.
    tmrGetIP = new TTimer(this);
    tmrGetIP->SetEnabled(false);
    tmrGetIP->SetInterval(kShortInterval);
    HTTP = new TIdHTTPComponent(this);
    HTTP->Request.ContentType = "text/html";
    HTTP->Request.Accept = "text/html, */*";
    HTTP->Request.UserAgent = "Mozilla/3.0 (compatible; Indy Library)";
    Tray = new TTray(this);
    Tray->SetHint("Tilvask");
    Tray->Icon()->LoadFromResource(kMainIcon, GetSystemMetrics(SM_CXSMICON));
    QueryEndSession = new TQueryEndSession(this);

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

void TfrmORBU::FormDestroy(TObject*) { CloseSettings(); }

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
    // The file holds design pixels (96 DPI), whatever the display's scaling.
    SetHeight(DesignToPixels(ini.ReadInteger(kConfig, "frmheight", 220)));
    SetWidth(DesignToPixels(ini.ReadInteger(kConfig, "frmwidth", 462)));
    lvHosts->SetColumnWidth(0, DesignToPixels(ini.ReadInteger(kConfig, "c0width", 150)));
    lvHosts->SetColumnWidth(1, DesignToPixels(ini.ReadInteger(kConfig, "c1width", 100)));
    lvHosts->SetColumnWidth(2, DesignToPixels(ini.ReadInteger(kConfig, "c2width", 200)));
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
    }
}

void TfrmORBU::SaveConfig() {
    TIniFile& ini = Settings();
    ini.WriteInteger(kConfig, "frmheight", PixelsToDesign(Height()));
    ini.WriteInteger(kConfig, "frmwidth", PixelsToDesign(Width()));
    ini.WriteInteger(kConfig, "c0width", PixelsToDesign(lvHosts->ColumnWidth(0)));
    ini.WriteInteger(kConfig, "c1width", PixelsToDesign(lvHosts->ColumnWidth(1)));
    ini.WriteInteger(kConfig, "c2width", PixelsToDesign(lvHosts->ColumnWidth(2)));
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
        Settings().WriteBool(key, "updated", true);
        Settings().WriteString(key, "ip", current);
        Settings().WriteDateTime(key, "lasttry", Now());
        return;
    }

    std::string code;
    try {
        TIniFile& ini = Settings();
        const std::string account = ini.ReadString(key, "account", "none");
        const std::string password = UnprotectPassword(ini.ReadString(key, "password", "none"));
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
    } catch (...) {
        row->SetSubItem(1, kErrorConnecting);
        code.clear();
    }

    Settings().WriteString(key, "ip", current);
    Settings().WriteDateTime(key, "lasttry", Now());
    Settings().WriteString(key, "message", row->SubItem(1));
    if (CodeMeansUpdated(code)) {
        row->SetSubItem(0, kUpdated);
        Settings().WriteBool(key, "updated", true);
    } else {
        row->SetSubItem(0, kNotUpdated);
        Settings().WriteBool(key, "updated", false);
    }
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
        HandleEscapedException(e);
        tmrGetIP->SetEnabled(true);
        return false;
    }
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
    std::string address;
    if (rbnModem->Checked())
        address = GetModemIP();
    else if (rbnCableDSL->Checked())
        address = GetHostIP();
    else if (rbnLAN->Checked()) {
        // The echo client carries one request at a time: the pending one will set the address.
        if (EchoRequestPending()) return;
        address = GetExternalIP();
    } else
        return;
    txtLocalIP->SetText(address);
}

// ---- commands

void TfrmORBU::ShowPleaseWait() {
    ShowMessageBox("Sorry, You'll Have to Wait For The Current Update To Finish", "Please Wait",
                   MB_OK | MB_ICONINFORMATION);
}

void TfrmORBU::RunExchange(const std::string& key) {
    tmrGetIP->SetEnabled(false);
    try {
        UpdateHost(key);
    } catch (const std::exception& e) {
        HandleEscapedException(e);
    }
    tmrGetIP->SetEnabled(true);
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
    TIniFile& ini = Settings();
    ini.WriteString(key, "account", frmAddHost->txtAccount->Text());
    ini.WriteString(key, "password", ProtectPassword(frmAddHost->txtPassword->Text()));
    ini.WriteString(key, "hostname", hostname);
    ini.WriteString(key, "domain", domain);

    TListItem* row = lvHosts->Add();
    row->SetCaption(key);
    row->AddSubItem(kNotUpdated);
    row->AddSubItem("");
    RunExchange(key);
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
    Settings().EraseSection(row->Caption());
    lvHosts->Delete(row);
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
    RunExchange(row->Caption());
}
