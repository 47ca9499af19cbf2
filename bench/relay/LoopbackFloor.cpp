// mindi-loopback-floor: what one small write to one loopback TCP receiver costs the writer on
// this machine, with nothing else around it. One writer thread, pinned to a core, writes a frame
// of the relay's typical size to each of N connections in turn at a steady rate; reader threads
// on other cores wait in epoll and read, as the load clients do. The writer's CPU time per write
// is the floor under the relay's CPU per delivered message: on loopback the writing thread also
// runs the receiving side's TCP work and the reader's wake-up.
//
//   mindi-loopback-floor [--sockets N] [--rate WRITES_PER_S] [--seconds S] [--bytes B]
//                        [--writer-core C] [--reader-cores FIRST-LAST] [--batch K]
// --batch K writes K frames to one connection in one sendmsg, to show what coalescing saves.
// Both ends of every connection live in this process, so N stays under half the descriptor limit.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

bool number(const char* text, long long min, long long max, long long& out)
{
    std::string_view s(text);
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size() && out >= min && out <= max;
}

void pin(int core)
{
    if (core < 0)
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(core, &set);
    pthread_setaffinity_np(pthread_self(), sizeof(set), &set);
}

double threadCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int usage(const char* why)
{
    std::fprintf(stderr,
                 "mindi-loopback-floor: %s\nusage: mindi-loopback-floor [--sockets N] [--rate WRITES_PER_S] "
                 "[--seconds S] [--bytes B] [--writer-core C] [--reader-cores FIRST-LAST] [--batch K]\n",
                 why);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    long long sockets = 9'000, rate = 42'000, seconds = 10, bytes = 40, writerCore = 14, firstReader = 10,
              lastReader = 13, batch = 1;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (i + 1 >= argc)
            return usage("every option takes a value");
        const char* v = argv[++i];
        bool ok = true;
        if (a == "--sockets")
            ok = number(v, 1, 100'000, sockets);
        else if (a == "--rate")
            ok = number(v, 1, 10'000'000, rate);
        else if (a == "--seconds")
            ok = number(v, 1, 3600, seconds);
        else if (a == "--bytes")
            ok = number(v, 1, 65'536, bytes);
        else if (a == "--writer-core")
            ok = number(v, -1, 1023, writerCore);
        else if (a == "--batch")
            ok = number(v, 1, 64, batch);
        else if (a == "--reader-cores") {
            std::string_view r(v);
            auto dash = r.find('-');
            std::string first(r.substr(0, dash)), last(dash == std::string_view::npos ? r : r.substr(dash + 1));
            ok = number(first.c_str(), 0, 1023, firstReader) && number(last.c_str(), firstReader, 1023, lastReader);
        } else
            return usage(("unknown option " + std::string(a)).c_str());
        if (!ok)
            return usage(("bad value for " + std::string(a)).c_str());
    }

    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(listener, 4096) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        std::perror("mindi-loopback-floor: listen");
        return 1;
    }
    const int readers = static_cast<int>(lastReader - firstReader + 1);
    std::vector<int> epolls;
    for (int r = 0; r < readers; ++r)
        epolls.push_back(::epoll_create1(0));
    std::vector<int> writeEnds;
    for (long long i = 0; i < sockets; ++i) {
        int c = ::socket(AF_INET, SOCK_STREAM, 0);
        if (c < 0 || ::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
            std::perror("mindi-loopback-floor: connect (raise ulimit -n?)");
            return 1;
        }
        int s = ::accept(listener, nullptr, nullptr);
        if (s < 0) {
            std::perror("mindi-loopback-floor: accept");
            return 1;
        }
        int one = 1;
        ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = c;
        ::epoll_ctl(epolls[static_cast<std::size_t>(i % readers)], EPOLL_CTL_ADD, c, &ev);
        writeEnds.push_back(s);
    }

    std::atomic<bool> running{true};
    std::atomic<std::uint64_t> received{0};
    std::vector<std::thread> threads;
    for (int r = 0; r < readers; ++r)
        threads.emplace_back([&, r] {
            pin(static_cast<int>(firstReader) + r);
            std::vector<epoll_event> events(256);
            std::vector<char> buffer(64 * 1024);
            std::uint64_t got = 0;
            while (running) {
                int n = ::epoll_wait(epolls[static_cast<std::size_t>(r)], events.data(), 256, 100);
                for (int i = 0; i < n; ++i) {
                    ssize_t k = ::recv(events[static_cast<std::size_t>(i)].data.fd, buffer.data(), buffer.size(), 0);
                    if (k > 0)
                        got += static_cast<std::uint64_t>(k);
                }
            }
            received += got;
        });

    // The writer: a write every 1/rate seconds on average, sent in small bursts as a loop turn would.
    std::string frame(static_cast<std::size_t>(bytes), 'x');
    std::vector<iovec> iov(static_cast<std::size_t>(batch), iovec{frame.data(), frame.size()});
    std::uint64_t writes = 0, calls = 0;
    double cpu = 0;
    std::thread writer([&] {
        pin(static_cast<int>(writerCore));
        auto start = std::chrono::steady_clock::now();
        auto end = start + std::chrono::seconds(seconds);
        double cpu0 = threadCpuSeconds();
        std::size_t next = 0;
        const double perWrite = 1.0 / static_cast<double>(rate);
        while (std::chrono::steady_clock::now() < end) {
            double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            auto due = static_cast<std::uint64_t>(elapsed / perWrite);
            if (writes >= due) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            while (writes < due) {
                msghdr msg{};
                msg.msg_iov = iov.data();
                msg.msg_iovlen = iov.size();
                if (::sendmsg(writeEnds[next], &msg, MSG_NOSIGNAL) > 0) {
                    writes += static_cast<std::uint64_t>(batch);
                    ++calls;
                }
                next = (next + 1) % writeEnds.size();
            }
        }
        cpu = threadCpuSeconds() - cpu0;
    });
    writer.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    running = false;
    for (auto& t : threads)
        t.join();
    std::printf("%lld sockets, %llu frames of %lld bytes in %llu sendmsg calls over %llds (%.0f frames/s)\n", sockets,
                static_cast<unsigned long long>(writes), bytes, static_cast<unsigned long long>(calls), seconds,
                static_cast<double>(writes) / static_cast<double>(seconds));
    std::printf("writer cpu %.2f s (%.0f%% of a core): %.2f us per frame, %.2f us per sendmsg; %llu bytes read\n", cpu,
                100.0 * cpu / static_cast<double>(seconds), 1e6 * cpu / static_cast<double>(std::max<std::uint64_t>(writes, 1)),
                1e6 * cpu / static_cast<double>(std::max<std::uint64_t>(calls, 1)),
                static_cast<unsigned long long>(received.load()));
    return 0;
}
