#include "app/MainForm.h"

#include "app/OneCopy.h"
#include "app/StartWithWindows.h"
#include "app/Version.h"
#include "app/WakeTicks.h"
#include "components/QueryEndSession.h"
#include "components/Tray.h"
#include "core/Address.h"
#include "core/UpdateProtocol.h"
#include "core/UpdateRules.h"
#include "core/Url.h"
#include "detect/GetIPUnit.h"
#include "dialogs/AddHostForm.h"
#include "platform/WideText.h"
#include "platform/net/IdAntiFreeze.h"
#include "platform/ui/Application.h"
#include "platform/ui/Clock.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalLoop.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/Shell.h"
#include "settings/HostRecord.h"
#include "settings/Protect.h"
#include "settings/SettingsKeys.h"

#include <functional>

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
constexpr unsigned kShortInterval = 10000;
// How often a settings file that could not be read, or not written, is tried again.
constexpr unsigned kSettingsRetry = 2000;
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
        : Exception("the updatehost value \"" + Utf8FromAnsi(value) + "\" names no endpoint") {}
};

// A detection found an address: neither empty nor the placeholder.
bool HasAddress(const std::string& text) { return !text.empty() && text != kLoopbackPlaceholder; }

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
    tmrSettings = new TTimer(this);
    tmrSettings->SetEnabled(false);
    tmrSettings->SetInterval(kSettingsRetry);
    WakeTicks = new TWakeTicks(this, Handle());
    HTTP = new TIdHTTPComponent(this);
    // The client's own Accept and User-Agent; only the content type is the window's.
    HTTP->Request.ContentType = "text/html";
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
    // The icon reaches the shell, another process, in one call once the window is shown
    // (ShowTrayIcon): hint and picture change several times on the way.
    Tray->BeginUpdate();
    Tray->SetHint("Tilvask");
    Tray->Icon()->LoadFromResource(kMainIcon, GetSystemMetrics(SM_CXSMICON));
    QueryEndSession = new TQueryEndSession(this);
    Tray->PopupMenu = mnuTray;
    Tray->OnBalloonClick = [this](TObject* s) { mnuShowClick(s); };
    FNormalIcon.LoadFromResource(kMainIcon, GetSystemMetrics(SM_CXSMICON));
    lvHosts->OnItemColours = [this](TListItem* item, COLORREF& text, COLORREF& background) {
        const THostState* state = HostState(item);
        if (!state || state->updated) return;
        text = kWarningText;
        background = kWarningBackground;
    };
    // Read at each line, so an edit of the file takes effect at once; after the settings object
    // has been released the file is asked directly.
    FLog.Enabled = [this] {
        if (FIniFile) return FIniFile->Read(kConfigSection, config::UpdateLog);
        if (!FSettingsOpened) {
            if (!FStartSettings) FStartSettings = std::make_unique<TIniFile>(settings::SettingsFileName());
            return FStartSettings->Read(kConfigSection, config::UpdateLog);
        }
        return TIniFile(settings::SettingsFileName()).Read(kConfigSection, config::UpdateLog);
    };

    OnCreate = [this](TObject* s) { FormCreate(s); };
    OnDestroy = [this](TObject* s) { FormDestroy(s); };
    OnPaint = [this](TObject* s) { FormPaint(s); };
    tmrGetIP->OnTimer = [this](TObject* s) { tmrGetIPTimer(s); };
    tmrSettings->OnTimer = [this](TObject* s) { tmrSettingsTimer(s); };
    // A tick asked for by a resume or an address change waits while an update is in progress.
    WakeTicks->CanTick = [this] { return tmrGetIP->Enabled() && !TIdHTTP::Quitting(); };
    WakeTicks->OnTick = [this](TObject*) { tmrGetIPTimer(this); };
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
    // From here on a second start finds this window, also while the first tick waits.
    PublishMainWindow(Handle());
    SetCaption(kCaption);
    {
        // Messages handled while the start waits on the network may be the icon's (a click, the
        // menu's Exit): it is in the shell before the first of them.
        struct TrayIconBeforeMessages {
            std::function<void()> previous = TIdAntiFreeze::ProcessMessagesHook;
            explicit TrayIconBeforeMessages(TfrmORBU& form) {
                TIdAntiFreeze::ProcessMessagesHook = [&form, previous = previous] {
                    form.ShowTrayIcon();
                    if (previous)
                        previous();
                    else
                        TIdAntiFreeze::ProcessPending();
                };
            }
            ~TrayIconBeforeMessages() { TIdAntiFreeze::ProcessMessagesHook = previous; }
        } trayIconBeforeMessages(*this);
        // The start's lines (the detections', the first tick's) go to the log in one write.
        TUpdateLog::Batch batch(FLog);
        DetectIP();
        OpenSettings();
        tmrGetIPTimer(this);
    }
}

void TfrmORBU::ShowTrayIcon() {
    if (!FTrayIconHeld) return;
    FTrayIconHeld = false;
    Tray->EndUpdate();
}

void TfrmORBU::FormPaint(TObject*) {
    if (!FFirstPaint) return;
    FFirstPaint = false;
    SendMessageA(Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    // A second start while this one was starting: shown now that it is in the tray.
    if (FShowAfterFirstPaint) PostMessageA(Handle(), ShowRunningCopyMessage(), 0, 0);
    FShowAfterFirstPaint = false;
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
    if (message.Msg == ShowRunningCopyMessage()) {
        // A second start with this settings file, which has ended by now. Before the first paint
        // has sent the window to the tray there is nothing to restore yet: it waits for that.
        if (FFirstPaint)
            FShowAfterFirstPaint = true;
        else
            mnuShowClick(this);
        message.Result = 1;
        return;
    }
    switch (message.Msg) {
    case WM_CLOSE:
        Quit();
        message.Result = 0;
        return;
    case WM_POWERBROADCAST:
    case TWakeTicks::kAddressesChanged:
        TForm::WndProc(message);
        WakeTicks->Message(message);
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
    // Each read looks at the file first: one read before this one sees a change made since.
    FIniFile = FStartSettings ? std::move(FStartSettings) : std::make_unique<TIniFile>(settings::SettingsFileName());
    FSettingsOpened = true;
    FIniFile->RemoveLeftovers();
    // Said once, at the start; the file is never written over while it cannot be read, and is
    // read again as soon as it can be (tmrSettings).
    FSettingsApplied = !FIniFile->Unreadable();
    if (!FSettingsApplied) ReportError(FIniFile->ReadFailure());
    LoadConfig();
    LoadHosts();
    WatchSettings();
}

void TfrmORBU::tmrSettingsTimer(TObject*) {
    // Not under a running update: rows may not come in under a pass, and a write waits for the
    // exchange's own.
    if (!tmrGetIP->Enabled()) return;
    if (!FSettingsApplied) {
        // The late read replaces every row: not while a dialog, a box or a menu is open, whose
        // opener may hold a row; the timer tries again after it.
        if (TModalLoop::Open() || Settings().Unreadable()) return;
        ApplyLateSettings();
    } else if (Settings().HasPending() && Settings().WritePending()) {
        FLog.SettingsWritten();
    }
    WatchSettings();
}

void TfrmORBU::ApplyLateSettings() {
    FSettingsApplied = true;
    FLog.SettingsReadLate();
    // As at the start: the window settings and the method (a stored one other than Modem selects
    // its button and detects again) with the check timer stopped, then the hosts, then a tick.
    tmrGetIP->SetEnabled(false);
    try {
        // Nothing could be added while the file was unreadable; a row added in the moment between
        // its becoming readable and now is in the file too.
        while (lvHosts->Count() > 0) {
            TListItem* row = lvHosts->Item(0);
            FHostStates.erase(row);
            lvHosts->Delete(row);
        }
        LoadConfig();
        // The dialog took its domains from the file at its creation, when it could not be read.
        if (frmAddHost) frmAddHost->SetDomains(settings::ServiceDomains(Settings()));
        LoadHosts();
    } catch (const std::exception& e) {
        ReportError(e);
        tmrGetIP->SetEnabled(true);
        return;
    }
    RunTick();
}

void TfrmORBU::WatchSettings() {
    const bool pending = SettingsOpen() && FIniFile->HasPending();
    tmrSettings->SetEnabled(!FSettingsApplied || pending);
    if (!pending || FToldUnwritable) return;
    // The first write that failed had its box; the ones after it are kept in memory, and this
    // says once where and what to do instead of a box every tick.
    FToldUnwritable = true;
    // Box texts are UTF-8, so the folder shows whole whatever its name.
    const std::string path = Utf8FromWide(FIniFile->FileName());
    const size_t slash = path.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? path : path.substr(0, slash);
    FLog.SettingsKept(path);
    FLog.Flush();
    ShowMessageBox("ORBU cannot save its settings in the folder " + folder +
                       " (it cannot write " + path.substr(slash == std::string::npos ? 0 : slash + 1) +
                       " there).\n\nORBU goes on with the settings it has read, keeps every change in memory "
                       "and saves it as soon as the file can be written again; changes still unsaved when "
                       "ORBU ends are lost.\n\nIf another program holds the file, close that program. If the "
                       "folder is one you cannot write to (such as Program Files), exit ORBU, move ORBU.exe "
                       "and ORBU.INI to a folder of your own (for example in Documents) and start it from "
                       "there.",
                   "ORBU", MB_OK | MB_ICONWARNING);
}

// Each window setting's binding to its control, named by its key's constant: how the value is
// taken from the window and how it is applied. The file holds design pixels (96 DPI), whatever
// the display's scaling; turning a method button on runs its click handler, as a click would.
class TfrmORBU::TWindowBindings {
    template <class Take, class Apply>
    struct Binding {
        Take take;
        Apply apply;
    };
    template <class Take, class Apply>
    static Binding<Take, Apply> Bind(Take take, Apply apply) {
        return {std::move(take), std::move(apply)};
    }
    auto Column(int i) const {
        return Bind([f = F, i] { return f->PixelsToDesign(f->lvHosts->ColumnWidth(i)); },
                    [f = F, i](int32_t v) { f->lvHosts->SetColumnWidth(i, f->DesignToPixels(v)); });
    }
    static auto Method(TRadioButton* button) {
        return Bind([button] { return button->Checked(); }, [button](bool on) { button->SetChecked(on); });
    }

    TfrmORBU* F;

public:
    explicit TWindowBindings(TfrmORBU& form) : F(&form) {}

    auto FrmHeight() const {
        return Bind([f = F] { return f->PixelsToDesign(f->Height()); },
                    [f = F](int32_t v) { f->SetHeight(f->DesignToPixels(v)); });
    }
    auto FrmWidth() const {
        return Bind([f = F] { return f->PixelsToDesign(f->Width()); },
                    [f = F](int32_t v) { f->SetWidth(f->DesignToPixels(v)); });
    }
    auto C0Width() const { return Column(0); }
    auto C1Width() const { return Column(1); }
    auto C2Width() const { return Column(2); }
    auto C3Width() const { return Column(3); }
    auto RbnModem() const { return Method(F->rbnModem); }
    auto RbnCableDSL() const { return Method(F->rbnCableDSL); }
    auto RbnLAN() const { return Method(F->rbnLAN); }
};

template <class Visit>
void TfrmORBU::ForEachWindowSetting(Visit&& visit) {
    const TWindowBindings bindings(*this);
#define ORBU_VISIT_WINDOW_SETTING(constant, ...)                  \
    {                                                             \
        const auto binding = bindings.constant();                 \
        visit(config::constant, binding.take, binding.apply);     \
    }
    ORBU_WINDOW_KEYS(ORBU_VISIT_WINDOW_SETTING)
#undef ORBU_VISIT_WINDOW_SETTING
}

void TfrmORBU::LoadConfig() {
    SharedLook look(this);
    const TIniFile& ini = Settings();
    ForEachWindowSetting([&](const auto& key, auto, auto apply) { apply(ini.Read(kConfigSection, key)); });
}

void TfrmORBU::LoadHosts() {
    SharedLook look(this);
    const TIniFile& ini = Settings();
    const std::string current = txtLocalIP->Text();
    // The text shows no seconds, so hosts tried in the same minute (those of one tick) share it:
    // it is made once for them, two calls to the locale each.
    SYSTEMTIME sharedTime{};
    std::string sharedText;
    bool shared = false;
    const auto lastTryText = [&](double stamp) {
        SYSTEMTIME time;
        if (stamp <= 0 || !DecodeTimeStamp(stamp, time)) return std::string();
        if (!shared || time.wYear != sharedTime.wYear || time.wMonth != sharedTime.wMonth ||
            time.wDay != sharedTime.wDay || time.wHour != sharedTime.wHour || time.wMinute != sharedTime.wMinute) {
            sharedText = LastTryText(time);
            sharedTime = time;
            shared = true;
        }
        return sharedText;
    };
    // Every section named config is configuration, and a host named twice is one row. The rows
    // are sorted once at the end, not once per row: a file of thousands of hosts loads at once.
    lvHosts->BeginUpdate();
    try {
        for (const std::string& name : settings::HostKeys(ini)) {
            // Only what the row shows; the login is read when an update needs it.
            const bool updated = ini.Read(name, host::Updated) && ini.Read(name, host::Ip) == current;
            AddHostRow(name, {updated, ini.Read(name, host::Message)}, lastTryText(ini.Read(name, host::LastTry)));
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
    ForEachWindowSetting([&](const auto& key, auto take, auto) { change.Write(kConfigSection, key, take()); });
    change.Commit();
}

void TfrmORBU::CloseSettings() {
    // The object is released even when saving fails, so nothing keeps using it afterwards.
    try {
        // A file that was never read is not written over, not even with the window settings: the
        // close says that they were not saved, as any failed write does.
        if (!FSettingsApplied)
            throw ESettingsWriteFailed(Utf8FromWide(Settings().FileName()), {}, "the file was never read: the window settings are not written over it");
        SaveConfig();
        // What was kept in memory is lost now unless it lands: the box says so.
        if (!Settings().WritePending())
            throw ESettingsWriteFailed(Utf8FromWide(Settings().FileName()), {}, "changes kept in memory could not be written before the end");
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
    const THostState* state = HostState(row);
    const std::string previous = state ? state->message : std::string();

    const std::string current = txtLocalIP->Text();
    UpdateOutcome outcome;
    std::string cause;
    std::vector<std::string> secrets;   // kept out of the log
    if (!SendsRequest(current)) {
        outcome = LoopbackOutcome(previous);
    } else {
        try {
            const TIniFile& ini = Settings();
            const settings::EndpointSetting service = settings::UpdateEndpoint(ini);
            if (!service.endpoint) throw EUpdateHostInvalid(service.text);
            const HostEntry entry = settings::ReadHost(ini, key);
            secrets = {entry.password};
            const std::string password = UnprotectPassword(entry.password);
            secrets = {entry.password, password, http::PercentEncodeQueryComponent(password)};
            // The wait handles messages and takes time: whatever reads the settings after it looks anew.
            ini.LookAgain();
            const std::string body = HTTP->Get(*service.endpoint, UpdateTarget(entry, password, current));
            outcome = ReplyOutcome(body, previous, current);
        } catch (const EIdAbandoned&) {
            outcome = FailureOutcome(UpdateFailure::Abandoned, previous);
        } catch (const EUpdateHostInvalid& e) {
            outcome = FailureOutcome(UpdateFailure::UpdateHostInvalid, previous);
            cause = e.Details();
        } catch (const EPasswordUnreadable& e) {
            outcome = FailureOutcome(UpdateFailure::PasswordUnreadable, previous);
            cause = e.Details();
        } catch (const Exception& e) {
            // The system's error code and text, where a system call failed, go to the log.
            outcome = FailureOutcome(UpdateFailure::Request, previous);
            cause = e.Details();
        } catch (const std::exception& e) {
            outcome = FailureOutcome(UpdateFailure::Request, previous);
            cause = e.what();
        } catch (...) {
            outcome = FailureOutcome(UpdateFailure::Request, previous);
            cause = "unknown error";
        }
    }
    // Quitting: the host's last record stands.
    if (outcome.kind == UpdateOutcome::Kind::Abandoned) return;

    if (outcome.ShowsResult()) ShowRowMessage(row, outcome.message);
    // The log's line follows the record, whether that lands or fails, so that the record's look
    // at the file also serves the log's own setting (one look at the file per exchange fewer).
    const auto logExchange = [&] {
        if (outcome.ShowsResult())
            FLog.Exchange(key, current, outcome.code, outcome.message, outcome.updated, cause, secrets);
        else
            FLog.NothingSent(key, current);
    };
    // The record lands whole or not at all: a half record with a stale "updated" could keep the
    // host from ever being retried. The status shows the outcome only once it is recorded.
    const double now = Now();
    TIniFile::TChange record = Settings().Change();
    settings::RecordOutcome(record, key, outcome, current, now);
    try {
        record.Commit();
    } catch (...) {
        logExchange();
        throw;
    }
    logExchange();
    row->SetSubItem(2, LastTryText(now));
    if (!outcome.ShowsResult()) return;
    ShowRowStatus(row, outcome.updated);
    NoteOutcome(key, outcome.updated, outcome.message);
}

// ---- the rows' state

const TfrmORBU::THostState* TfrmORBU::HostState(const TListItem* row) const {
    auto found = FHostStates.find(row);
    return found == FHostStates.end() ? nullptr : &found->second;
}

void TfrmORBU::ShowHostState(TListItem* row, const THostState& state) {
    ShowRowMessage(row, state.message);
    ShowRowStatus(row, state.updated);
}

void TfrmORBU::ShowRowStatus(TListItem* row, bool updated) {
    FHostStates[row].updated = updated;
    row->SetSubItem(0, updated ? kUpdated : kNotUpdated);
}

void TfrmORBU::ShowRowMessage(TListItem* row, const std::string& message) {
    FHostStates[row].message = message;
    row->SetSubItem(1, message);
}

TListItem* TfrmORBU::AddHostRow(const std::string& key, const THostState& state, const std::string& lastTry) {
    TListItem* row = lvHosts->Add();
    row->SetCaption(key);
    row->AddSubItem(state.updated ? kUpdated : kNotUpdated);
    row->AddSubItem(state.message);
    row->AddSubItem(lastTry);
    FHostStates[row] = state;
    return row;
}

// ---- the check timer and the passes

void TfrmORBU::tmrGetIPTimer(TObject*) { RunTick(); }

// While it lives, the tray's state waits for its end (TfrmORBU::ShowTrayState).
class TfrmORBU::TrayBatch {
public:
    explicit TrayBatch(TfrmORBU& form) : FForm(form) { ++FForm.FTrayBatchDepth; }
    TrayBatch(const TrayBatch&) = delete;
    TrayBatch& operator=(const TrayBatch&) = delete;
    ~TrayBatch() {
        if (--FForm.FTrayBatchDepth == 0) FForm.ShowPendingTrayState();
    }

private:
    TfrmORBU& FForm;
};

bool TfrmORBU::RunTick() {
    tmrGetIP->SetEnabled(false);
    WakeTicks->TickStarted();
    FTickAbandonMark = TIdHTTP::AbandonCount();
    TUpdateLog::Batch batch(FLog);
    TrayBatch tray(*this);
    try {
        DetectIP();
        // A pass that would find no row is not walked. What the walk saw holds until an
        // exchange, whose wait handles messages: after one, every later pass is walked.
        const unsigned exchanges = FPassExchanges;
        const TDuePasses due = DuePasses();
        if (due.retry) RetryFailedHosts();
        if (due.refresh || FPassExchanges != exchanges) RefreshStaleHosts();
        if (due.changed || FPassExchanges != exchanges) UpdateChangedHosts();
    } catch (const std::exception& e) {
        // The rest of the tick is skipped; the error is shown first, then the timer runs again,
        // so that the program never stops updating in silence.
        ReportError(e);
        ShowFailureBalloon();
        WatchSettings();
        tmrGetIP->SetEnabled(true);
        WakeTicks->TickEnded(HasAddress(txtLocalIP->Text()));
        return false;
    }
    ShowFailureBalloon();
    WatchSettings();
    tmrGetIP->SetEnabled(true);
    WakeTicks->TickEnded(HasAddress(txtLocalIP->Text()));
    return true;
}

template <class Rule>
void TfrmORBU::RunPass(Rule rule) {
    // One look at the file for the walk, taken again after each exchange's wait.
    SharedLook look(this);
    // In the tray, the rows that change are repainted once, when the window shows again.
    struct HiddenChanges {
        TListView& list;
        explicit HiddenChanges(TListView& l) : list(l) { list.BeginHiddenChanges(); }
        ~HiddenChanges() { list.EndHiddenChanges(); }
    } hidden(*lvHosts);
    const int count = lvHosts->Count();
    for (int i = 0; i < count; ++i) {
        if (TIdHTTP::Quitting() || TIdHTTP::AbandonCount() != FTickAbandonMark) return;
        TListItem* row = lvHosts->Item(i);
        if (!row) continue;
        if (!rule(row->Caption())) continue;
        // A copy: the exchange's wait may delete the row.
        const std::string key = row->Caption();
        UpdateHost(key);
        // Its wait handled messages: what the rules read from the window may have changed.
        ++FPassExchanges;
    }
}

namespace {
// What the rules of a pass read from the clock or the window, read once for the rows between two
// exchanges (microseconds apart, and no message handled) and again after each exchange, whose
// wait takes the time of a request and handles messages.
template <class Read>
auto ReadAgainAfterExchanges(const unsigned& exchanges, Read read) {
    return [&exchanges, read, at = ~0u, value = decltype(read())()]() mutable -> const decltype(read())& {
        if (at != exchanges) {
            value = read();
            at = exchanges;
        }
        return value;
    };
}
}  // namespace

// The passes' rules, from the same values, clock and address as the passes would read them
// with no exchange in between; with 800 hosts a tick with nothing to do walks once, not three times.
TfrmORBU::TDuePasses TfrmORBU::DuePasses() {
    SharedLook look(this);
    const TIniFile& ini = Settings();
    const double now = Now();
    const std::string current = txtLocalIP->Text();
    TDuePasses due;
    const int count = lvHosts->Count();
    for (int i = 0; i < count && !(due.retry && due.refresh && due.changed); ++i) {
        const TListItem* row = lvHosts->Item(i);
        if (!row) continue;
        const std::string& key = row->Caption();
        const bool updated = ini.Read(key, host::Updated);
        const double lastTry = ini.Read(key, host::LastTry);
        due.retry = due.retry || RetryRule(updated, lastTry, now);
        due.refresh = due.refresh || RefreshRule(updated, lastTry, now);
        due.changed = due.changed || (updated && ChangedRule(updated, ini.Read(key, host::Ip), current));
    }
    return due;
}

void TfrmORBU::RetryFailedHosts() {
    auto now = ReadAgainAfterExchanges(FPassExchanges, [] { return Now(); });
    RunPass([&](const std::string& key) {
        const TIniFile& ini = Settings();
        return RetryRule(ini.Read(key, host::Updated), ini.Read(key, host::LastTry), now());
    });
}

void TfrmORBU::RefreshStaleHosts() {
    auto now = ReadAgainAfterExchanges(FPassExchanges, [] { return Now(); });
    RunPass([&](const std::string& key) {
        const TIniFile& ini = Settings();
        return RefreshRule(ini.Read(key, host::Updated), ini.Read(key, host::LastTry), now());
    });
}

void TfrmORBU::UpdateChangedHosts() {
    auto current = ReadAgainAfterExchanges(FPassExchanges, [this] { return txtLocalIP->Text(); });
    RunPass([&](const std::string& key) {
        const TIniFile& ini = Settings();
        return ChangedRule(ini.Read(key, host::Updated), ini.Read(key, host::Ip), current());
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
        const settings::EndpointSetting echo = settings::EchoEndpoint(Settings());
        Settings().LookAgain();  // the echo request waits and handles messages
        address = GetExternalIP(echo.endpoint);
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

bool TfrmORBU::RefusedWhileUpdating() {
    // A stopped check timer is the sign of an update in progress.
    if (tmrGetIP->Enabled()) return false;
    ShowMessageBox("Sorry, You'll Have to Wait For The Current Update To Finish", "Please Wait",
                   MB_OK | MB_ICONINFORMATION);
    return true;
}

void TfrmORBU::RunExchange(const std::vector<std::string>& keys) {
    tmrGetIP->SetEnabled(false);
    TUpdateLog::Batch batch(FLog);
    TrayBatch tray(*this);
    try {
        for (const std::string& key : keys) UpdateHost(key);
    } catch (const std::exception& e) {
        ReportError(e);
    }
    ShowFailureBalloon();
    WatchSettings();
    tmrGetIP->SetEnabled(true);
    WakeTicks->UpdateEnded();
}

void TfrmORBU::ReportError(const std::exception& error) {
    LogSettingsFailure(error);
    // The box may stay up for long; what happened before it is in the log and the tray by then.
    FLog.Flush();
    ShowPendingTrayState();
    ShowTrayIcon();
    HandleEscapedException(error);
}

void TfrmORBU::LogSettingsFailure(const std::exception& error) {
    // The log keeps the system's cause (or what was refused) beside the text the box shows.
    if (const auto* failure = dynamic_cast<const ESettingsWriteFailed*>(&error))
        FLog.SettingsWriteFailed(failure->Details());
    else if (const auto* unreadable = dynamic_cast<const ESettingsUnreadable*>(&error))
        FLog.SettingsUnreadable(unreadable->Details());
}

// The dialog's entry as it is stored, and the fields of it that go to the file: its account
// data, with the password protected. Editing keeps the stored password when the field is left
// empty; a new entry always takes the field's.
static std::vector<HostField> StoredDialogEntry(HostEntry& entry, bool keepEmptyPassword) {
    if (entry.password.empty() && keepEmptyPassword)
        return {HostField::Account, HostField::Hostname, HostField::Domain};
    entry.password = ProtectPassword(entry.password);
    return {HostField::Account, HostField::Password, HostField::Hostname, HostField::Domain};
}

void TfrmORBU::cmdAddHostClick(TObject*) {
    // No row may come in under a running pass or exchange.
    if (RefusedWhileUpdating()) return;
    frmAddHost->SetEditing(false);
    frmAddHost->txtAccount->SetText("");
    frmAddHost->txtPassword->SetText("");
    frmAddHost->txtHostname->SetText("");
    frmAddHost->cboDomain->SetItemIndex(-1);
    if (frmAddHost->ShowModal() != mrOk) return;

    HostEntry entry = frmAddHost->Entry();
    const std::string key = HostKey(entry);
    try {
        const std::vector<HostField> fields = StoredDialogEntry(entry, false);
        TIniFile::TChange change = Settings().Change();
        settings::WriteHost(change, key, entry, fields);
        change.Commit();
    } catch (const std::exception& e) {
        ReportError(e);
        return;
    }

    AddHostRow(key, {false, ""}, "");
    ShowTrayState();
    RunExchange({key});
}

void TfrmORBU::cmdDeleteHostClick(TObject*) {
    TListItem* row = lvHosts->Selected();
    if (!row) return;
    // No row may go from under a running pass or exchange.
    if (RefusedWhileUpdating()) return;
    const std::string key = row->Caption();
    if (ShowMessageBox("Really Delete Selected Host?", "Please Confirm", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1) !=
        IDYES)
        return;
    // Found again by its key: the row held before the box need not be there any more.
    row = lvHosts->FindCaption(key);
    if (!row) return;
    try {
        Settings().EraseSection(key);
    } catch (const std::exception& e) {
        ReportError(e);
        return;
    }
    FHostStates.erase(row);
    lvHosts->Delete(row);
    FOutcomes.erase(key);
    ShowTrayState();
    WatchSettings();
}

void TfrmORBU::cmdUpdateHostClick(TObject*) {
    TListItem* row = lvHosts->Selected();
    if (!row) {
        ShowMessageBox("Select A Host To Update Before Clicking Here", "Choose Host", MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (RefusedWhileUpdating()) return;
    RunExchange({row->Caption()});
}

// ---- tray state, balloons and the tray menu

std::string TfrmORBU::LastTryText(double stamp) {
    SYSTEMTIME time;
    if (stamp <= 0 || !DecodeTimeStamp(stamp, time)) return {};
    return LastTryText(time);
}

std::string TfrmORBU::LastTryText(const SYSTEMTIME& time) {
    char date[80] = {}, clock[80] = {};
    GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &time, nullptr, date, sizeof(date));
    GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &time, nullptr, clock, sizeof(clock));
    return std::string(date) + " " + clock;
}

void TfrmORBU::ShowTrayState() {
    FTrayStale = true;
    if (FTrayBatchDepth == 0) ShowPendingTrayState();
}

void TfrmORBU::ShowPendingTrayState() {
    if (!FTrayStale) return;
    FTrayStale = false;
    // Counted from the rows' state in memory: a message per row here would make a tick grow
    // with the square of the hosts.
    int total = 0, updated = 0;
    bool warning = false;
    for (const auto& [row, state] : FHostStates) {
        ++total;
        if (state.updated)
            ++updated;
        else
            warning = true;
    }
    const std::string line =
        total == 0 ? std::string() : std::to_string(updated) + " of " + std::to_string(total) + " hosts updated";
    // The line and the picture reach the shell in one change.
    Tray->BeginUpdate();
    if (line != Tray->HintLine()) Tray->SetHintLine(line);
    if (warning != FTrayWarning) {
        FTrayWarning = warning;
        // Loaded the first time a host is not updated: a start with every host updated does without it.
        if (warning && FWarningIcon.Empty())
            FWarningIcon.LoadFromResource(kWarningIcon, GetSystemMetrics(SM_CXSMICON));
        Tray->SetIcon(warning ? &FWarningIcon : &FNormalIcon);
    }
    Tray->EndUpdate();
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
    // The state the balloon speaks of is on the icon before it.
    ShowPendingTrayState();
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
    if (RefusedWhileUpdating()) return;
    std::vector<std::string> keys;
    for (int i = 0, n = lvHosts->Count(); i < n; ++i)
        if (TListItem* row = lvHosts->Item(i)) keys.push_back(row->Caption());
    RunExchange(keys);
}

void TfrmORBU::mnuStartWithWindowsClick(TObject*) {
    try {
        SetStartWithWindows(!StartsWithWindows());
    } catch (const Exception& e) {
        // The box shows the text as it was; the log keeps the registry's result code.
        FLog.RunValueFailed(e.Message(), e.CauseDetails());
        FLog.Flush();
        throw;
    }
}

void TfrmORBU::mnuViewLogClick(TObject*) {
    FLog.Flush();
    const std::wstring path = TUpdateLog::FileName();
    if (!ShellOpen(path))
        ShowMessageBox("Unable to open " + Utf8FromWide(path), "View Update Log", MB_OK | MB_ICONINFORMATION);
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
    if (RefusedWhileUpdating()) return;
    const std::string oldKey = row->Caption();
    {
        const HostEntry stored = settings::ReadHost(Settings(), oldKey);
        frmAddHost->SetEditing(true);
        frmAddHost->txtAccount->SetText(stored.account);
        frmAddHost->txtPassword->SetText("");
        frmAddHost->txtHostname->SetText(stored.hostname);
        int index = -1;
        for (int i = 0, n = frmAddHost->cboDomain->ItemCount(); i < n && index < 0; ++i)
            if (frmAddHost->cboDomain->Item(i) == stored.domain) index = i;
        // A domain the service no longer lists is chosen again by the user.
        frmAddHost->cboDomain->SetItemIndex(index);
    }
    const int result = frmAddHost->ShowModal();
    frmAddHost->SetEditing(false);
    if (result != mrOk) return;
    // Found again by its key: the row held before the dialog need not be there any more.
    row = lvHosts->FindCaption(oldKey);
    if (!row) return;

    HostEntry entry = frmAddHost->Entry();
    const std::string newKey = HostKey(entry);
    TIniFile& ini = Settings();
    // Section names match without regard to case: another name that the file already holds is
    // another host, and is refused.
    if (!ini.SameName(newKey, oldKey) && ini.SectionExists(newKey)) {
        ShowMessageBox("A host named " + Utf8FromAnsi(newKey) +
                           " already exists. Delete it first, or choose another host name or domain.",
                       "ORBU - Edit Host", MB_OK | MB_ICONEXCLAMATION);
        return;
    }

    try {
        const std::vector<HostField> fields = StoredDialogEntry(entry, true);
        TIniFile::TChange change = ini.Change();
        // The entry moves in the same change, also when only the case of the name changes.
        if (newKey != oldKey) settings::MoveHost(change, ini, oldKey, newKey);
        settings::WriteHost(change, newKey, entry, fields);
        change.Commit();
    } catch (const std::exception& e) {
        ReportError(e);
        return;
    }

    if (newKey != oldKey) row->SetCaption(newKey);
    ShowHostState(row, {false, ""});
    ShowTrayState();
    RunExchange({newKey});
}
