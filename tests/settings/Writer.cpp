// Commits changes to a settings file as fast as it can, for ever, until it is killed: the child
// of the kill test. Every change writes one counter into four keys of one section, and a large
// padding that tells a cut file from a whole one.
#include "platform/WideText.h"
#include "settings/IniFiles.h"

#include <string>

int main(int argc, char** argv)
{
    if (argc < 2) return 2;
    TIniFile ini(WideFromAnsi(argv[1]));
    for (unsigned n = 1;; ++n) {
        const std::string v = std::to_string(n);
        TIniFile::TChange c = ini.Change();
        c.WriteString("record", "ip", v);
        c.WriteString("record", "lasttry", v);
        c.WriteString("pad", "data", std::string(20000, static_cast<char>('a' + n % 26)));
        c.WriteString("record", "message", v);
        c.WriteString("record", "updated", v);
        c.Commit();
    }
}
