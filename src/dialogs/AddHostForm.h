#pragma once
// The add-host dialog: account, password, host name and one of the service's domains. Save
// closes it with OK only when all four are given; the focus is the only feedback.
#include "core/HostEntry.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

#include <string>
#include <vector>

class TfrmAddHost : public TForm {
public:
    explicit TfrmAddHost(TComponent* AOwner);

    TLabel* Label4;
    TEdit* txtAccount;
    TLabel* Label3;
    TEdit* txtPassword;
    TLabel* Label1;
    TEdit* txtHostname;
    TLabel* Label2;
    TComboBox* cboDomain;
    TButton* cmdSave;
    TButton* cmdCancel;

    void cmdSaveClick(TObject* Sender);
    void cmdCancelClick(TObject* Sender);

    // The entries of the domain list, in the order shown.
    void SetDomains(const std::vector<std::string>& domains);

    // Editing a stored host: caption "ORBU - Edit Host", and an empty password is allowed and
    // means that the stored one stays (the empty field says so). Not editing (the start):
    // caption "ORBU - Add Host" and all four values required.
    void SetEditing(bool editing);
    bool Editing() const { return FEditing; }

    // The four fields as a host's account data, the other values at their defaults. The password
    // is as typed (the caller stores it protected); empty when the field was left empty.
    HostEntry Entry();

private:
    bool FEditing = false;
};

extern TfrmAddHost* frmAddHost;
