// make bench, natively beside Wine: counts every file opened in the benchmark's folders, so the
// benchmark can tell from outside whether a program opened any file while it idled. Watches ROOT
// and each folder made in it; every tenth of a second, when a count changed, writes
// "<folder> <opens>" lines to OUT (a whole new file put in place by rename). Ends when its parent
// (the make recipe) ends or on SIGTERM.
#include <sys/inotify.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

namespace {

volatile sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }

void Write(const std::string& out, const std::map<std::string, unsigned long>& counts) {
    const std::string temp = out + ".tmp";
    FILE* f = std::fopen(temp.c_str(), "w");
    if (!f) return;
    for (const auto& [folder, n] : counts) std::fprintf(f, "%s %lu\n", folder.c_str(), n);
    std::fclose(f);
    std::rename(temp.c_str(), out.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: open-watch ROOT OUT\n");
        return 2;
    }
    const std::string root = argv[1], out = argv[2];
    signal(SIGTERM, OnSignal);
    signal(SIGINT, OnSignal);
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return 1;
    std::map<int, std::string> folders;   // watch -> folder name below ROOT ("." for ROOT)
    std::map<std::string, unsigned long> counts;
    const int top = inotify_add_watch(fd, root.c_str(), IN_OPEN | IN_CREATE);
    if (top < 0) return 1;
    folders.emplace(top, std::string(1, '.'));
    const pid_t parent = getppid();
    bool changed = true;
    auto written = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    alignas(inotify_event) char buffer[64 * 1024];
    while (!gStop && getppid() == parent) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            for (;;) {
                const ssize_t got = read(fd, buffer, sizeof buffer);
                if (got <= 0) break;
                for (ssize_t at = 0; at < got;) {
                    const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                    at += sizeof(inotify_event) + e->len;
                    const auto folder = folders.find(e->wd);
                    if (folder == folders.end() || e->len == 0) continue;
                    const std::string name = e->name;
                    if ((e->mask & IN_CREATE) && (e->mask & IN_ISDIR) && folder->second == ".") {
                        const int w = inotify_add_watch(fd, (root + "/" + name).c_str(), IN_OPEN);
                        if (w >= 0) folders[w] = name;
                        counts.emplace(name, 0);
                        changed = true;
                    } else if ((e->mask & IN_OPEN) && !(e->mask & IN_ISDIR)) {
                        ++counts[folder->second];
                        changed = true;
                    }
                }
            }
        }
        // At most ten writes a second, so the watcher's own disk use stays out of the figures.
        const auto now = std::chrono::steady_clock::now();
        if (changed && now - written >= std::chrono::milliseconds(100)) {
            written = now;
            Write(out, counts);
            changed = false;
        }
    }
    close(fd);
    return 0;
}
