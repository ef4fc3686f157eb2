#include "dialogs/AddHostForm.h"

#include "settings/IniFiles.h"
#include "settings/SettingsKeys.h"

TfrmAddHost* frmAddHost = nullptr;

TfrmAddHost::TfrmAddHost(TComponent* AOwner) : TForm(AOwner, "TfrmAddHost", TBorderStyle::Single) {
    SetCaption("ORBU - Add Host");
    SetClientSize(262, 137);

    // Created in tab order; the labels take no focus.
    txtAccount = new TEdit(this, this, 8, 24, 121, 21);
    txtPassword = new TEdit(this, this, 136, 24, 121, 21, TEditOptions{false, true, '*'});
    txtHostname = new TEdit(this, this, 8, 72, 121, 21);
    cboDomain = new TComboBox(this, this, 136, 72, 121, 21, 10, 13);
    cmdSave = new TButton(this, this, "&Save", 8, 104, 75, 25);
    cmdCancel = new TButton(this, this, "&Cancel", 184, 104, 75, 25);
    cmdCancel->Cancel = true;
    cmdCancel->ModalResult = mrCancel;
    Label4 = new TLabel(this, this, "Account", 8, 8, 40, 13);
    Label3 = new TLabel(this, this, "Password", 136, 8, 46, 13);
    Label1 = new TLabel(this, this, "Hostname", 8, 56, 48, 13);
    Label2 = new TLabel(this, this, "Domain", 136, 56, 36, 13);

    cmdSave->OnClick = [this](TObject* s) { cmdSaveClick(s); };
    cmdCancel->OnClick = [this](TObject* s) { cmdCancelClick(s); };
    // The domains are the service's, a setting; the dialog asks the settings unit for them.
    SetDomains(settings::ServiceDomains(TIniFile(settings::SettingsFileName())));
}

void TfrmAddHost::SetDomains(const std::vector<std::string>& domains) { cboDomain->SetItems(domains); }

void TfrmAddHost::cmdSaveClick(TObject*) {
    ModalResult = mrNone;
    if (txtAccount->Text().empty()) {
        txtAccount->SetFocus();
        return;
    }
    if (txtPassword->Text().empty()) {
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
