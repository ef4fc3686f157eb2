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
#include "settings/Protect.h"
#include "settings/SettingsKeys.h"

TfrmORBU* frmORBU = nullptr;

namespace {

constexpr int kMainIcon = 1;
const char kCaption[] = "ORBU v3.07.28";
const char kUpdated[] = "Updated";
const char kNotUpdated[] = "Not Updated";
const char kErrorConnecting[] = "Error Connecting To Server";
const char kUpdatePath[] = "/cgi-bin/cgi_updateip.exe";
constexpr unsigned kShortInterval = 10000;
constexpr unsigned kLanInterval = 300000;

// While it lives, the settings reads share one look at the file (TIniFile::BeginSharedLook). It
// asks the window for the settings at both ends: a session-end query can release them between.
class SharedLook {
public:
    explicit SharedLook(TfrmORBU* form) : FForm(form) { FForm->Settings().BeginSharedLook(); }
    SharedLook(const SharedLook&) = delete;
    SharedLook& operator=(const SharedLook&) = delete;
    ~SharedLook() {
        if (FForm->SettingsOpen()) FForm->Settings().EndSharedLook();
    }

private:
    TfrmORBU* FForm;
};

using settings::kConfigSection;
namespace config = settings::config;
namespace host = settings::host;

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

TIniFile& TfrmORBU::Settings() {
    if (!FIniFile) FIniFile = std::make_unique<TIniFile>(settings::SettingsFileName());
    return *FIniFile;
}

void TfrmORBU::OpenSettings() {
    FIniFile = std::make_unique<TIniFile>(settings::SettingsFileName());
    FIniFile->RemoveLeftovers();
    // Said once, at the start; the file is never written over while it cannot be read.
    if (FIniFile->Unreadable()) HandleEscapedException(Exception("Unable to read " + FIniFile->FileName()));
    LoadConfig();
    LoadHosts();
}

void TfrmORBU::LoadConfig() {
    SharedLook look(this);
    const TIniFile& ini = Settings();
    SetHeight(ini.Read(kConfigSection, config::FrmHeight));
    SetWidth(ini.Read(kConfigSection, config::FrmWidth));
    lvHosts->SetColumnWidth(0, ini.Read(kConfigSection, config::C0Width));
    lvHosts->SetColumnWidth(1, ini.Read(kConfigSection, config::C1Width));
    lvHosts->SetColumnWidth(2, ini.Read(kConfigSection, config::C2Width));
    rbnModem->SetChecked(ini.Read(kConfigSection, config::RbnModem));
    rbnCableDSL->SetChecked(ini.Read(kConfigSection, config::RbnCableDSL));
    rbnLAN->SetChecked(ini.Read(kConfigSection, config::RbnLAN));
}

void TfrmORBU::LoadHosts() {
    SharedLook look(this);
    const TIniFile& ini = Settings();
    const std::string current = txtLocalIP->Text();
    // Every section named config is configuration, and a host named twice is one row. The rows
    // are sorted once at the end, not once per row: a file of thousands of hosts loads at once.
    lvHosts->BeginUpdate();
    try {
        for (const std::string& name : settings::HostKeys(ini)) {
            TListItem* row = lvHosts->Add();
            row->SetCaption(name);
            bool updated = ini.Read(name, host::Updated) && ini.Read(name, host::Ip) == current;
            row->AddSubItem(updated ? kUpdated : kNotUpdated);
            row->AddSubItem(ini.Read(name, host::Message));
        }
    } catch (...) {
        lvHosts->EndUpdate();
        throw;
    }
    lvHosts->EndUpdate();
}

void TfrmORBU::SaveConfig() {
    TIniFile::TChange change = Settings().Change();
    change.Write(kConfigSection, config::FrmHeight, Height());
    change.Write(kConfigSection, config::FrmWidth, Width());
    change.Write(kConfigSection, config::C0Width, lvHosts->ColumnWidth(0));
    change.Write(kConfigSection, config::C1Width, lvHosts->ColumnWidth(1));
    change.Write(kConfigSection, config::C2Width, lvHosts->ColumnWidth(2));
    change.Write(kConfigSection, config::RbnModem, rbnModem->Checked());
    change.Write(kConfigSection, config::RbnCableDSL, rbnCableDSL->Checked());
    change.Write(kConfigSection, config::RbnLAN, rbnLAN->Checked());
    change.Commit();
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
    // The first row in list order with exactly this caption.
    TListItem* row = lvHosts->FindCaption(key);
    if (!row) return;

    const std::string current = txtLocalIP->Text();
    if (current == kLoopbackPlaceholder) {
        TIniFile::TChange record = Settings().Change();
        record.Write(key, host::Updated, true);
        record.Write(key, host::Ip, current);
        record.Write(key, host::LastTry, Now());
        record.Commit();
        return;
    }

    std::string code;
    try {
        const TIniFile& ini = Settings();
        const std::string account = ini.Read(key, host::Account);
        const std::string password = UnprotectPassword(ini.Read(key, host::Password));
        const std::string hostname = ini.Read(key, host::Hostname);
        const std::string domain = ini.Read(key, host::Domain);
        auto endpoint = http::ParseHostPort(settings::UpdateHostSetting(ini), 80);
        if (!endpoint) throw Exception("The update host setting is not a host name");
        std::string target = std::string(kUpdatePath) + "?accountname=" + http::PercentEncodeQueryComponent(account) +
                             "&password=" + http::PercentEncodeQueryComponent(password) +
                             "&hostname=" + http::PercentEncodeQueryComponent(hostname) +
                             "&domainname=" + http::PercentEncodeQueryComponent(domain) +
                             "&ipaddress=" + http::PercentEncodeQueryComponent(current);
        // The wait handles messages and takes time: whatever reads the settings after it looks anew.
        ini.LookAgain();
        const std::string body = HTTP->Get(http::BuildHttpUrl(endpoint->host, endpoint->port, target));
        code = ExtractReplyCode(body);
        if (auto message = MessageForCode(code, current)) row->SetSubItem(1, *message);
    } catch (...) {
        row->SetSubItem(1, kErrorConnecting);
        code.clear();
    }

    // The record lands whole or not at all: a half record with a stale "updated" could keep the
    // host from ever being retried. The status shows the outcome only once it is recorded.
    const bool updated = CodeMeansUpdated(code);
    TIniFile::TChange record = Settings().Change();
    record.Write(key, host::Ip, current);
    record.Write(key, host::LastTry, Now());
    record.Write(key, host::Message, row->SubItem(1));
    record.Write(key, host::Updated, updated);
    record.Commit();
    row->SetSubItem(0, updated ? kUpdated : kNotUpdated);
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
    // One look at the file for the walk, taken again after each exchange's wait.
    SharedLook look(this);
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
        const TIniFile& ini = Settings();
        return RetryRule(ini.Read(key, host::Updated), ini.Read(key, host::LastTry), Now());
    });
}

void TfrmORBU::RefreshStaleHosts() {
    RunPass([this](const std::string& key) {
        const TIniFile& ini = Settings();
        return RefreshRule(ini.Read(key, host::Updated), ini.Read(key, host::LastTry), Now());
    });
}

void TfrmORBU::UpdateChangedHosts() {
    RunPass([this](const std::string& key) {
        const TIniFile& ini = Settings();
        return ChangedRule(ini.Read(key, host::Updated), ini.Read(key, host::Ip), txtLocalIP->Text());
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
        const std::string echoHost = settings::EchoHostSetting(Settings());
        Settings().LookAgain();  // the echo request waits and handles messages
        address = GetExternalIP(echoHost);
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
    TIniFile::TChange entry = Settings().Change();
    entry.Write(key, host::Account, frmAddHost->txtAccount->Text());
    entry.Write(key, host::Password, ProtectPassword(frmAddHost->txtPassword->Text()));
    entry.Write(key, host::Hostname, hostname);
    entry.Write(key, host::Domain, domain);
    entry.Commit();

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
