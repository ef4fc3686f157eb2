#include "app/MainForm.h"

#include "app/StartWithWindows.h"
#include "app/Version.h"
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
#include "platform/ui/PopupMenu.h"
#include "platform/ui/Shell.h"
#include "settings/Protect.h"
#include "settings/SettingsKeys.h"

TfrmORBU* frmORBU = nullptr;

namespace {

constexpr int kMainIcon = 1;
constexpr int kWarningIcon = 2;
// Rows whose host is not updated: dark red on a light red.
constexpr COLORREF kWarningText = RGB(160, 0, 0);
constexpr COLORREF kWarningBackground = RGB(255, 228, 228);
const char kCaption[] = "ORBU v" ORBU_VERSION_TEXT;
const char kUpdated[] = "Updated";
const char kNotUpdated[] = "Not Updated";
const char kErrorConnecting[] = "Error Connecting To Server";
// Failures that are not the network's: each says what to do, and nothing is sent.
const char kUpdateHostInvalid[] = "Update host setting is invalid - check updatehost in ORBU.INI";
const char kPasswordUnreadable[] = "Password cannot be read on this account - edit the host and enter the password again";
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

// The update host setting is no endpoint: the exchange stops before its request. The text,
// which names the value, is for the log; the row says what to do.
class EUpdateHostInvalid : public Exception {
public:
    explicit EUpdateHostInvalid(const std::string& value)
        : Exception("the updatehost value \"" + value + "\" names no endpoint") {}
};

}  // namespace

TfrmORBU::TfrmORBU(TComponent* AOwner) : TForm(AOwner, "TfrmORBU", TBorderStyle::Sizeable) {
    MinWidth = 462;
    MinHeight = 220;
    SetCaption("ORBU");
    SetDesignSize(462, 220);
    LoadIcon(kMainIcon);

    // Created in keyboard order: the list, then the panel and the controls on it. Each label
    // comes just before what it names, which is where the accessibility layer looks for a name
    // (labels are no tab stops, so the keyboard order stays).
    lvHosts = new TListView(this, this);
    lvHosts->Align = TAlign::Client;
    lvHosts->AddColumn("Host", 150);
    lvHosts->AddColumn("Status", 100);
    lvHosts->AddColumn("Last Message", 200);
    lvHosts->AddColumn("Last Try", config::C3Width.dflt);
    lvHosts->SetEmptyText("No hosts yet. Click Add Host to add one.");
    lvHosts->SetAccessibleName("Hosts");

    pnlOptions = new TPanel(this, this, {.Align = TAlign::Bottom, .Width = 462, .Height = 56});

    cmdUpdateHost = new TButton(this, pnlOptions,
                                {.Caption = "&Update Selected Host(s) Now", .Left = 88, .Top = 4, .Width = 161, .Height = 24});
    lblIPDetectionMethod = new TLabel(
        this, pnlOptions, {.Caption = "IP Detection Method", .Left = 119, .Top = 36, .Width = 98, .Height = 13});
    rbnModem = new TRadioButton(
        this, pnlOptions, {.Caption = "Modem", .Left = 223, .Top = 36, .Width = 57, .Height = 17, .Checked = true});
    rbnCableDSL =
        new TRadioButton(this, pnlOptions, {.Caption = "Cable/DSL", .Left = 287, .Top = 36, .Width = 73, .Height = 17});
    rbnLAN = new TRadioButton(this, pnlOptions, {.Caption = "LAN", .Left = 367, .Top = 36, .Width = 49, .Height = 17});
    cmdAddHost = new TButton(this, pnlOptions, {.Caption = "&Add Host", .Left = 8, .Top = 4, .Width = 81, .Height = 24});
    cmdDeleteHost =
        new TButton(this, pnlOptions, {.Caption = "&Delete Host(s)", .Left = 8, .Top = 29, .Width = 81, .Height = 24});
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
    // The row's menu: the commands of the buttons, with their refusals, on the selected row.
    mnuHost = new TPopupMenu(this);
    mnuHost->Add("&Edit Host", [this](TObject* s) { lvHostsItemActivate(s); });
    mnuHost->Add("&Update Now", [this](TObject* s) { cmdUpdateHostClick(s); });
    mnuHost->Add("&Delete Host", [this](TObject* s) { cmdDeleteHostClick(s); });
    mnuHost->SetDefault(kHostMenuEdit);
    lvHosts->RowMenu = mnuHost;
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
    // Read at each line, so an edit of the file takes effect at once; after the settings object
    // has been released the file is asked directly.
    FLog.Enabled = [this] {
        return FIniFile ? FIniFile->Read(kConfigSection, config::UpdateLog)
                        : TIniFile(settings::SettingsFileName()).Read(kConfigSection, config::UpdateLog);
    };

    OnCreate = [this](TObject* s) { FormCreate(s); };
    OnDestroy = [this](TObject* s) { FormDestroy(s); };
    OnPaint = [this](TObject* s) { FormPaint(s); };
    tmrGetIP->OnTimer = [this](TObject* s) { tmrGetIPTimer(s); };
    txtLocalIP->OnChange = [this](TObject* s) { txtLocalIPChange(s); };
    rbnModem->OnClick = rbnCableDSL->OnClick = rbnLAN->OnClick = [this](TObject* s) { IPDetectionChange(s); };
    cmdAddHost->OnClick = [this](TObject* s) { cmdAddHostClick(s); };
    cmdDeleteHost->OnClick = [this](TObject* s) { cmdDeleteHostClick(s); };
    cmdUpdateHost->OnClick = [this](TObject* s) { cmdUpdateHostClick(s); };
    lvHosts->OnItemActivate = [this](TObject* s) { lvHostsItemActivate(s); };
    lvHosts->OnKeyDown = [this](WORD key) {
        if (key == VK_DELETE) cmdDeleteHostClick(lvHosts);
    };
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
    // Also run by the session-end query: whatever waits on the network then is given up.
    TIdHTTP::AbandonWaiting();
    FLog.Flush();
    // The error goes on as before (the session-end answer depends on it); the log notes it first.
    try {
        CloseSettings();
    } catch (const std::exception& e) {
        LogSettingsFailure(e);
        throw;
    }
}

void TfrmORBU::Quit() {
    TIdHTTP::SetQuitting(true);
    Close();
}

void TfrmORBU::WndProc(TMessage& message) {
    switch (message.Msg) {
    case WM_CLOSE:
        Quit();
        message.Result = 0;
        return;
    case WM_ENDSESSION:
        // Windows ends the process once this returns; Wine does not, so the program goes itself.
        TForm::WndProc(message);
        if (message.WParam) Quit();
        return;
    default:
        TForm::WndProc(message);
    }
}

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
    // The file holds design pixels (96 DPI), whatever the display's scaling.
    SetHeight(DesignToPixels(ini.Read(kConfigSection, config::FrmHeight)));
    SetWidth(DesignToPixels(ini.Read(kConfigSection, config::FrmWidth)));
    lvHosts->SetColumnWidth(0, DesignToPixels(ini.Read(kConfigSection, config::C0Width)));
    lvHosts->SetColumnWidth(1, DesignToPixels(ini.Read(kConfigSection, config::C1Width)));
    lvHosts->SetColumnWidth(2, DesignToPixels(ini.Read(kConfigSection, config::C2Width)));
    lvHosts->SetColumnWidth(3, DesignToPixels(ini.Read(kConfigSection, config::C3Width)));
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
            row->AddSubItem(LastTryText(ini.Read(name, host::LastTry)));
        }
    } catch (...) {
        lvHosts->EndUpdate();
        throw;
    }
    lvHosts->EndUpdate();
    ShowTrayState();
}

void TfrmORBU::SaveConfig() {
    TIniFile::TChange change = Settings().Change();
    change.Write(kConfigSection, config::FrmHeight, PixelsToDesign(Height()));
    change.Write(kConfigSection, config::FrmWidth, PixelsToDesign(Width()));
    change.Write(kConfigSection, config::C0Width, PixelsToDesign(lvHosts->ColumnWidth(0)));
    change.Write(kConfigSection, config::C1Width, PixelsToDesign(lvHosts->ColumnWidth(1)));
    change.Write(kConfigSection, config::C2Width, PixelsToDesign(lvHosts->ColumnWidth(2)));
    change.Write(kConfigSection, config::C3Width, PixelsToDesign(lvHosts->ColumnWidth(3)));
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
        FLog.NothingSent(key, current);
        const double now = Now();
        TIniFile::TChange record = Settings().Change();
        record.Write(key, host::Updated, true);
        record.Write(key, host::Ip, current);
        record.Write(key, host::LastTry, now);
        record.Commit();
        row->SetSubItem(2, LastTryText(now));
        return;
    }

    std::string code, cause;
    std::vector<std::string> secrets;   // kept out of the log
    try {
        const TIniFile& ini = Settings();
        const std::string setting = settings::UpdateHostSetting(ini);
        auto endpoint = http::ParseEndpoint(setting, 80);
        if (!endpoint) throw EUpdateHostInvalid(setting);
        const std::string account = ini.Read(key, host::Account);
        const std::string stored = ini.Read(key, host::Password);
        secrets = {stored};
        const std::string password = UnprotectPassword(stored);
        secrets = {stored, password, http::PercentEncodeQueryComponent(password)};
        const std::string hostname = ini.Read(key, host::Hostname);
        const std::string domain = ini.Read(key, host::Domain);
        std::string target = std::string(kUpdatePath) + "?accountname=" + http::PercentEncodeQueryComponent(account) +
                             "&password=" + http::PercentEncodeQueryComponent(password) +
                             "&hostname=" + http::PercentEncodeQueryComponent(hostname) +
                             "&domainname=" + http::PercentEncodeQueryComponent(domain) +
                             "&ipaddress=" + http::PercentEncodeQueryComponent(current);
        // The wait handles messages and takes time: whatever reads the settings after it looks anew.
        ini.LookAgain();
        const std::string body = HTTP->Get(http::BuildUrl(*endpoint, target));
        code = ExtractReplyCode(body);
        if (auto message = MessageForCode(code, current)) row->SetSubItem(1, *message);
    } catch (const EIdAbandoned&) {
        return;   // quitting: the host's last record stands
    } catch (const EUpdateHostInvalid& e) {
        row->SetSubItem(1, kUpdateHostInvalid);
        cause = e.Details();
    } catch (const EPasswordUnreadable& e) {
        row->SetSubItem(1, kPasswordUnreadable);
        cause = e.Details();
    } catch (const Exception& e) {
        // The system's error code and text, where a system call failed, go to the log.
        row->SetSubItem(1, kErrorConnecting);
        code.clear();
        cause = e.Details();
    } catch (const std::exception& e) {
        row->SetSubItem(1, kErrorConnecting);
        code.clear();
        cause = e.what();
    } catch (...) {
        row->SetSubItem(1, kErrorConnecting);
        code.clear();
        cause = "unknown error";
    }

    // The record lands whole or not at all: a half record with a stale "updated" could keep the
    // host from ever being retried. The status shows the outcome only once it is recorded.
    const bool updated = CodeMeansUpdated(code);
    FLog.Exchange(key, current, code, row->SubItem(1), updated, cause, secrets);
    const double now = Now();
    TIniFile::TChange record = Settings().Change();
    record.Write(key, host::Ip, current);
    record.Write(key, host::LastTry, now);
    record.Write(key, host::Message, row->SubItem(1));
    record.Write(key, host::Updated, updated);
    record.Commit();
    row->SetSubItem(0, updated ? kUpdated : kNotUpdated);
    row->SetSubItem(2, LastTryText(now));
    NoteOutcome(key, updated, row->SubItem(1));
}

// ---- the check timer and the passes

void TfrmORBU::tmrGetIPTimer(TObject*) { RunTick(); }

bool TfrmORBU::RunTick() {
    tmrGetIP->SetEnabled(false);
    FTickAbandonMark = TIdHTTP::AbandonCount();
    TUpdateLog::Batch batch(FLog);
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
    // One look at the file for the walk, taken again after each exchange's wait.
    SharedLook look(this);
    const int count = lvHosts->Count();
    for (int i = 0; i < count; ++i) {
        if (TIdHTTP::Quitting() || TIdHTTP::AbandonCount() != FTickAbandonMark) return;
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
        const unsigned abandons = TIdHTTP::AbandonCount();
        const std::string echoHost = settings::EchoHostSetting(Settings());
        Settings().LookAgain();  // the echo request waits and handles messages
        address = GetExternalIP(echoHost);
        // An abandoned request tells nothing about the address.
        if (TIdHTTP::Quitting() || TIdHTTP::AbandonCount() != abandons) return;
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
    TUpdateLog::Batch batch(FLog);
    try {
        for (const std::string& key : keys) UpdateHost(key);
    } catch (const std::exception& e) {
        ReportError(e);
    }
    ShowFailureBalloon();
    tmrGetIP->SetEnabled(true);
}

void TfrmORBU::ReportError(const std::exception& error) {
    LogSettingsFailure(error);
    // The box may stay up for long; what happened before it is in the log by then.
    FLog.Flush();
    HandleEscapedException(error);
}

void TfrmORBU::LogSettingsFailure(const std::exception& error) {
    const std::string text = error.what();
    if (text.rfind("Unable to write to ", 0) != 0) return;
    // The log keeps the system's cause beside the text the box shows.
    const auto* failure = dynamic_cast<const Exception*>(&error);
    FLog.SettingsWriteFailed(failure ? failure->Details() : text);
}

// The dialog's fields as the entry under key. Editing keeps the stored password when the field
// is left empty; a new entry always takes the field's.
static void WriteDialogEntry(TIniFile::TChange& change, const std::string& key, bool keepEmptyPassword) {
    const std::string password = frmAddHost->txtPassword->Text();
    change.Write(key, host::Account, frmAddHost->txtAccount->Text());
    if (!password.empty() || !keepEmptyPassword) change.Write(key, host::Password, ProtectPassword(password));
    change.Write(key, host::Hostname, frmAddHost->txtHostname->Text());
    change.Write(key, host::Domain, frmAddHost->cboDomain->SelectedText());
}

void TfrmORBU::cmdAddHostClick(TObject*) {
    // No row may come in under a running pass or exchange.
    if (!tmrGetIP->Enabled()) {
        ShowPleaseWait();
        return;
    }
    frmAddHost->SetEditing(false);
    frmAddHost->txtAccount->SetText("");
    frmAddHost->txtPassword->SetText("");
    frmAddHost->txtHostname->SetText("");
    frmAddHost->cboDomain->SetItemIndex(-1);
    if (frmAddHost->ShowModal() != mrOk) return;

    const std::string hostname = frmAddHost->txtHostname->Text();
    const std::string domain = frmAddHost->cboDomain->SelectedText();
    const std::string key = hostname + "." + domain;
    try {
        TIniFile::TChange entry = Settings().Change();
        WriteDialogEntry(entry, key, false);
        entry.Commit();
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
    // Runs after every exchange: a message per row here would make a tick grow with the square
    // of the hosts.
    int total = 0, updated = 0;
    bool warning = false;
    lvHosts->ForEachRow([&](const TListItem& row) {
        ++total;
        if (row.SubItem(0) == kUpdated) ++updated;
        if (row.SubItem(0) == kNotUpdated) warning = true;
    });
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
    // The host on the first line, the service's message on the second: balloons are narrow.
    const std::string first = count == 1 ? key + " not updated:"
                                         : std::to_string(count) + " hosts not updated, first " + key + ":";
    Tray->ShowBalloon("ORBU", first + "\n" + message);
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
    FLog.Flush();
    const std::string path = TUpdateLog::FileName();
    if (!ShellOpen(path)) ShowMessageBox("Unable to open " + path, "View Update Log", MB_OK | MB_ICONINFORMATION);
}

// Posted, so that the menu has closed before the window does; closing ends the program and saves
// the window settings as the close box does.
void TfrmORBU::mnuExitClick(TObject*) { PostMessageA(Handle(), WM_CLOSE, 0, 0); }

void TfrmORBU::mnuTrayPopup(TObject*) { mnuTray->SetChecked(kMenuStartWithWindows, StartsWithWindows()); }

void TfrmORBU::lvHostsItemActivate(TObject*) {
    if (TListItem* row = lvHosts->Selected()) EditHost(row);
}

void TfrmORBU::EditHost(TListItem* row) {
    // The same rule as Add: no row changes under a running pass or exchange.
    if (!tmrGetIP->Enabled()) {
        ShowPleaseWait();
        return;
    }
    const std::string oldKey = row->Caption();
    {
        const TIniFile& ini = Settings();
        frmAddHost->SetEditing(true);
        frmAddHost->txtAccount->SetText(ini.Read(oldKey, host::Account));
        frmAddHost->txtPassword->SetText("");
        frmAddHost->txtHostname->SetText(ini.Read(oldKey, host::Hostname));
        const std::string domain = ini.Read(oldKey, host::Domain);
        int index = -1;
        for (int i = 0, n = frmAddHost->cboDomain->ItemCount(); i < n && index < 0; ++i)
            if (frmAddHost->cboDomain->Item(i) == domain) index = i;
        // A domain the service no longer lists is chosen again by the user.
        frmAddHost->cboDomain->SetItemIndex(index);
    }
    const int result = frmAddHost->ShowModal();
    frmAddHost->SetEditing(false);
    if (result != mrOk || row->Index() < 0) return;

    const std::string hostname = frmAddHost->txtHostname->Text();
    const std::string domain = frmAddHost->cboDomain->SelectedText();
    const std::string newKey = hostname + "." + domain;
    TIniFile& ini = Settings();
    // Section names match without regard to case: another name that the file already holds is
    // another host, and is refused.
    if (!ini.SameName(newKey, oldKey) && ini.SectionExists(newKey)) {
        ShowMessageBox("A host named " + newKey + " already exists. Delete it first, or choose another host name "
                       "or domain.",
                       "ORBU - Edit Host", MB_OK | MB_ICONEXCLAMATION);
        return;
    }

    try {
        TIniFile::TChange change = ini.Change();
        if (newKey != oldKey) {
            // The entry moves: every key of the host goes to the new section and the old one goes,
            // in one change (also when only the case of the name changes).
            std::vector<std::pair<std::string, std::string>> kept;
            for (const settings::KeyInfo& key : settings::KeyTable()) {
                if (key.place != settings::KeyPlace::Host) continue;
                const std::string missing(1, '\0');
                std::string value = ini.ReadString(oldKey, key.name, missing);
                if (value != missing) kept.emplace_back(key.name, std::move(value));
            }
            change.EraseSection(oldKey);
            for (const auto& [name, value] : kept) change.WriteString(newKey, name, value);
        }
        WriteDialogEntry(change, newKey, true);
        change.Commit();
    } catch (const std::exception& e) {
        ReportError(e);
        return;
    }

    if (newKey != oldKey) row->SetCaption(newKey);
    row->SetSubItem(0, kNotUpdated);
    row->SetSubItem(1, "");
    ShowTrayState();
    RunExchange({newKey});
}
