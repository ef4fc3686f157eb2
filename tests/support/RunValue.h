#pragma once
// The current user's Run value of the given name, read from outside through the wide API, which
// spells any folder; "<absent>" when there is none.
#include <string>

namespace orbu::test {

std::wstring ReadRunValue(const std::wstring& name);

}  // namespace orbu::test
