/*
 * Turns an owner into a form; testing null before the cast keeps the two failures apart.
 */
#include "components/OwnerForm.h"

#include "core/Exception.h"

namespace components {

TForm& OwnerForm(TComponent* owner) {
    if (!owner) throw Exception("Owner Must Be TForm");
    auto* form = dynamic_cast<TForm*>(owner);
    if (!form) throw EInvalidCast();
    return *form;
}

}  // namespace components
