// make bench, the disk alone: the same durable replacement as the settings file's (full content
// to a temporary file, fsync, rename over the file), run natively without Wine, back to back and
// each after 1.5 ms of busy work. Whether a replacement that does not follow another at once costs
// more is the disk's matter, not the program's nor Wine's; this shows it on the machine at hand.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

bool ReplaceOnce(const std::string& content) {
    int fd = open("disk-turns.tmp", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    bool ok = write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    return ok && rename("disk-turns.tmp", "disk-turns.ini") == 0;
}

// Only the replacements are timed; busy is the work before each.
double Replacements(int n, const std::string& content, std::chrono::microseconds busy) {
    double took = 0;
    for (int i = 0; i < n; ++i) {
        const auto work = Clock::now();
        while (Clock::now() - work < busy) {
        }
        const auto start = Clock::now();
        if (!ReplaceOnce(content)) return -1;
        took += std::chrono::duration<double>(Clock::now() - start).count();
    }
    return took;
}

}  // namespace

int main() {
    const std::string content(35 * 1024, 'x');  // the settings file of 200 hosts
    double apart = 1e9, spaced = 1e9;
    for (int round = 0; round < 3; ++round) {
        apart = std::min(apart, Replacements(200, content, std::chrono::microseconds(0)));
        spaced = std::min(spaced, Replacements(200, content, std::chrono::microseconds(1500)));
    }
    unlink("disk-turns.ini");
    if (apart <= 0 || spaced <= 0) {
        std::printf("the disk alone, without Wine: the replacements failed here\n");
        return 1;
    }
    std::printf("the disk alone, without Wine, 200 replacements of 35 KB: back to back %.3f s, each after 1.5 ms of "
                "busy work %.3f s (%.2f x)\n",
                apart, spaced, spaced / apart);
    return 0;
}
