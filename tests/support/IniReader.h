#pragma once
// Reads of a settings file from outside the program, through the profile API, as any Windows
// tool would read it.
#include <string>
#include <vector>

namespace orbu::test {

class IniReader {
public:
    explicit IniReader(std::string path) : FPath(std::move(path)) {}
    // The value, or dflt when there is no such key.
    std::string Get(const std::string& section, const std::string& key, const std::string& dflt = "<absent>") const;
    bool Has(const std::string& section, const std::string& key) const;
    // The section names in file order.
    std::vector<std::string> Sections() const;
    // The whole file; empty when there is none.
    std::string Text() const;

private:
    std::string FPath;
};

}  // namespace orbu::test
