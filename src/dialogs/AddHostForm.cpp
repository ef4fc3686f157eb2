#include "dialogs/AddHostForm.h"

#include "settings/IniFiles.h"
#include "settings/SettingsKeys.h"

TfrmAddHost* frmAddHost = nullptr;

TfrmAddHost::TfrmAddHost(TComponent* AOwner) : TForm(AOwner, "TfrmAddHost", TBorderStyle::Single) {
    SetCaption("ORBU - Add Host");
    SetDesignClientSize(262, 137);

    // Created in tab order, each label just before its field, where the accessibility layer
    // takes a field's name from; the labels take no focus.
    Label4 = new TLabel(this, this, {.Caption = "Account", .Left = 8, .Top = 8, .Width = 40, .Height = 13});
    txtAccount = new TEdit(this, this, {.Left = 8, .Top = 24, .Width = 121, .Height = 21});
    Label3 = new TLabel(this, this, {.Caption = "Password", .Left = 136, .Top = 8, .Width = 46, .Height = 13});
    txtPassword = new TEdit(this, this, {.Left = 136, .Top = 24, .Width = 121, .Height = 21, .PasswordChar = '*'});
    Label1 = new TLabel(this, this, {.Caption = "Hostname", .Left = 8, .Top = 56, .Width = 48, .Height = 13});
    txtHostname = new TEdit(this, this, {.Left = 8, .Top = 72, .Width = 121, .Height = 21});
    Label2 = new TLabel(this, this, {.Caption = "Domain", .Left = 136, .Top = 56, .Width = 36, .Height = 13});
    cboDomain = new TComboBox(
        this, this, {.Left = 136, .Top = 72, .Width = 121, .Height = 21, .DropDownCount = 10, .ItemHeight = 13});
    cmdSave = new TButton(this, this, {.Caption = "&Save", .Left = 8, .Top = 104, .Width = 75, .Height = 25});
    cmdCancel = new TButton(this, this, {.Caption = "&Cancel", .Left = 184, .Top = 104, .Width = 75, .Height = 25});
    // Enter presses no button here but a focused Cancel: never Save, wherever the focus is.
    cmdSave->NeverDefault = true;
    cmdCancel->Cancel = true;
    cmdCancel->ModalResult = mrCancel;

    cmdSave->OnClick = [this](TObject* s) { cmdSaveClick(s); };
    cmdCancel->OnClick = [this](TObject* s) { cmdCancelClick(s); };
    // The domains are the service's, a setting; the dialog asks the settings unit for them.
    SetDomains(settings::ServiceDomains(TIniFile(settings::SettingsFileName())));
}

void TfrmAddHost::SetEditing(bool editing) {
    FEditing = editing;
    SetCaption(editing ? "ORBU - Edit Host" : "ORBU - Add Host");
    txtPassword->SetCueBanner(editing ? "leave empty to keep" : "");
}

HostEntry TfrmAddHost::Entry() {
    HostEntry entry;
    entry.account = txtAccount->Text();
    entry.password = txtPassword->Text();
    entry.hostname = txtHostname->Text();
    entry.domain = cboDomain->SelectedText();
    return entry;
}

void TfrmAddHost::SetDomains(const std::vector<std::string>& domains) { cboDomain->SetItems(domains); }

void TfrmAddHost::cmdSaveClick(TObject*) {
    ModalResult = mrNone;
    if (txtAccount->Text().empty()) {
        txtAccount->SetFocus();
        return;
    }
    if (txtPassword->Text().empty() && !FEditing) {
        txtPassword->SetFocus();
        return;
    }
    if (txtHostname->Text().empty()) {
        txtHostname->SetFocus();
        return;
    }
    if (cboDomain->ItemIndex() == -1) {
        cboDomain->SetFocus();
        return;
    }
    txtAccount->SetFocus();
    ModalResult = mrOk;
}

void TfrmAddHost::cmdCancelClick(TObject*) { txtAccount->SetFocus(); }
