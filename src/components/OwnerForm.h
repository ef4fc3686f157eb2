#pragma once
// The owner check of the components that hook a form's window procedure: the owner must be a
// form, and it holds one component of each such kind.
#include "core/Exception.h"
#include "platform/ui/Component.h"
#include "platform/ui/Form.h"

#include <string>

namespace components {

// The owner as a form: throws EInvalidCast for an owner that is not a form, Exception "Owner
// Must Be TForm" for no owner.
TForm& OwnerForm(TComponent* owner);

// As OwnerForm, and throws Exception "Only 1 <kindName> Per Form" when the form holds another
// component of kind T than the one being made (which its owner already lists).
template <class T>
TForm& SoleOwnerForm(TComponent* owner, const char* kindName) {
    TForm& form = OwnerForm(owner);
    int count = 0;
    for (int i = 0; i < form.ComponentCount(); ++i)
        if (dynamic_cast<T*>(form.Components(i))) ++count;
    if (count > 1) throw Exception(std::string("Only 1 ") + kindName + " Per Form");
    return form;
}

}  // namespace components
