#pragma once
// Timing the real program as a learner meets it: build/bin/voxlark started
// under an X server on a prepared home, a key or a click put into the server
// through its test extension (XTest), and the time until the window has
// stopped repainting, as the server sees it (the DAMAGE extension on the
// program's top-level window: the last damage before a quiet gap, which is
// not counted). Header only: every .cpp of this folder is a benchmark
// program of its own.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace lark::bench {

using Clock = std::chrono::steady_clock;

inline double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// One repaint the X server recorded: when, and the rectangle in the window.
struct Damage {
    Clock::time_point at;
    int16_t x, y;
    uint16_t width, height;

    bool contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

// A size the kernel keeps of the program, in MiB ("VmHWM" its resident
// high-water mark, "VmRSS" what is resident now); -1 when unknown.
inline double statusMiBOf(pid_t pid, const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

inline double peakMiBOf(pid_t pid)
{
    return statusMiBOf(pid, "VmHWM");
}

// How the program is started.
struct Launch {
    QString program;
    QString home;
    // "0,1": the program runs on these CPUs only (through taskset).
    QString cpus;
    // The accessibility bridge on, over the session bus of this environment
    // (else the bus is cut off: no keyring is asked, and none waited for).
    bool accessible = false;
};

// The real program on a home folder, its standard error read line by line.
class Program {
public:
    explicit Program(const Launch &launch)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        m_err = fds[0];
        const auto replaced = [](const std::string &entry) {
            for (const char *name :
                 {"HOME=", "XDG_", "QT_QPA_PLATFORM=", "QT_LOGGING_RULES=", "DBUS_SESSION_BUS_ADDRESS=",
                  "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=", "QT_SCALE_FACTOR="})
                if (entry.rfind(name, 0) == 0)
                    return true;
            return false;
        };
        std::vector<std::string> env;
        for (char **e = environ; *e; ++e)
            if (!replaced(*e) || (launch.accessible && std::strncmp(*e, "DBUS_SESSION_BUS_ADDRESS=", 25) == 0))
                env.emplace_back(*e);
        const std::string h = launch.home.toStdString();
        env.push_back("HOME=" + h);
        env.push_back("XDG_CONFIG_HOME=" + h + "/.config");
        env.push_back("XDG_DATA_HOME=" + h + "/.local/share");
        env.push_back("XDG_CACHE_HOME=" + h + "/.cache");
        env.push_back("XDG_RUNTIME_DIR=" + h + "/.runtime");
        env.push_back("QT_QPA_PLATFORM=xcb");
        env.push_back("QT_SCALE_FACTOR=1");
        env.push_back("QT_LOGGING_RULES=voxlark.history.info=true");
        if (launch.accessible)
            env.push_back("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1");
        else
            env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent");
        QDir().mkpath(launch.home + QStringLiteral("/.runtime"));
        ::chmod(QFile::encodeName(launch.home + QStringLiteral("/.runtime")).constData(), 0700);
        std::vector<char *> envp;
        for (std::string &e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        // taskset sets the CPUs and then becomes the program: the process
        // (and its window's _NET_WM_PID) is the one started here.
        QByteArray path = QFile::encodeName(launch.program);
        QByteArray taskset = "/usr/bin/taskset", c = "-c", cpus = launch.cpus.toLatin1();
        std::vector<char *> argv;
        if (!cpus.isEmpty())
            argv = {taskset.data(), c.data(), cpus.data()};
        argv.push_back(path.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        if (::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
    }
    ~Program()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            for (int i = 0; i < 100 && ::waitpid(m_pid, &status, WNOHANG) == 0; ++i)
                ::usleep(50'000);
            if (::waitpid(m_pid, &status, WNOHANG) == 0) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, &status, 0);
            }
        }
        if (m_err >= 0)
            ::close(m_err);
    }
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    pid_t pid() const { return m_pid; }

    // Waits for a line of standard error holding the text; false at the
    // deadline or when the program ends.
    bool waitForLine(const QByteArray &text, Clock::time_point deadline)
    {
        for (;;) {
            for (qsizetype end = m_buffer.indexOf('\n'); end >= 0; end = m_buffer.indexOf('\n')) {
                const QByteArray line = m_buffer.left(end);
                m_buffer.remove(0, end + 1);
                if (line.contains(text))
                    return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return false;
            pollfd p{m_err, POLLIN, 0};
            if (::poll(&p, 1, int(left)) <= 0)
                continue;
            char chunk[4096];
            const ssize_t n = ::read(m_err, chunk, sizeof chunk);
            if (n <= 0)
                return false;
            m_buffer.append(chunk, n);
        }
    }

    // Reads what the program wrote so far without waiting, so its pipe
    // never fills.
    void drain() { (void)waitForLine(QByteArray("\x01\x02"), Clock::now()); }

private:
    pid_t m_pid = -1;
    int m_err = -1;
    QByteArray m_buffer;
};

// Two loops that keep the given CPUs busy for as long as they live, as other
// work on a loaded machine would.
class BusyLoops {
public:
    BusyLoops(int count, const std::vector<int> &cpus)
    {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                cpu_set_t set;
                CPU_ZERO(&set);
                for (int cpu : cpus)
                    CPU_SET(cpu, &set);
                ::sched_setaffinity(0, sizeof set, &set);
                volatile unsigned long n = 0;
                for (;;)
                    n = n + 1;
            }
            if (pid > 0)
                m_pids.push_back(pid);
        }
    }
    ~BusyLoops()
    {
        for (pid_t pid : m_pids) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    BusyLoops(const BusyLoops &) = delete;
    BusyLoops &operator=(const BusyLoops &) = delete;

private:
    std::vector<pid_t> m_pids;
};

// The X server as the program's learner sees it: the windows it maps, the
// keys and clicks put in, and the damage of the window that follows them.
class WindowClock {
public:
    WindowClock()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        m_pidAtom = atom("_NET_WM_PID");
        const xcb_query_extension_reply_t *damage = xcb_get_extension_data(m_connection, &damageExtension());
        if (!damage || !damage->present)
            return;
        m_damageEvent = damage->first_event;
        // The server takes no other damage request before the version.
        struct {
            uint8_t major, minor;
            uint16_t length;
            uint32_t wantMajor, wantMinor;
        } version{0, 0, 0, 1, 1};
        void *reply = xcb_wait_for_reply(m_connection, send(0, &version, sizeof version, false), nullptr);
        if (!reply)
            return;
        std::free(reply);
        xcb_flush(m_connection);
        m_ok = true;
    }
    ~WindowClock()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
    }
    WindowClock(const WindowClock &) = delete;
    WindowClock &operator=(const WindowClock &) = delete;

    bool ok() const { return m_ok; }

    // Drops the events of earlier programs and earlier steps.
    void drain()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection))
            free(event);
    }

    // The first window of the process mapped before the deadline, from then
    // on watched for damage (unless told not to: a dialog over it); 0 if
    // none.
    xcb_window_t waitForWindowOf(pid_t pid, Clock::time_point deadline, bool watch = true)
    {
        const int fd = xcb_get_file_descriptor(m_connection);
        while (Clock::now() < deadline) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                xcb_window_t window = 0;
                if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                    const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
                    if (!map->override_redirect && pidOf(map->window) == pid)
                        window = map->window;
                }
                free(event);
                if (window) {
                    if (watch)
                        watchDamage(window);
                    return window;
                }
            }
            if (xcb_connection_has_error(m_connection))
                return 0;
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, 20);
        }
        return 0;
    }

    // The moment the window last repainted before a quiet gap (not counted);
    // nullopt-like: the epoch when nothing was painted before the deadline.
    // Damage of a blinking text cursor is not counted: Qt repaints a strip
    // about ten pixels wide around the caret, twice a second, so a focused
    // field would never let the window rest. Nothing the paths time is that
    // narrow.
    // first: the moment of the first repaint, the first answer seen.
    // damages: every counted repaint, in order.
    Clock::time_point settled(std::chrono::milliseconds gap, Clock::time_point deadline,
                              Clock::time_point *first = nullptr, std::vector<Damage> *damages = nullptr)
    {
        m_since = Clock::now();
        const int fd = xcb_get_file_descriptor(m_connection);
        Clock::time_point last{};
        Clock::time_point earliest{};
        for (;;) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                if (m_damageEvent && (event->response_type & 0x7f) == m_damageEvent) {
                    // DamageNotify: the rectangle's width at byte 20.
                    uint16_t width = 0;
                    std::memcpy(&width, reinterpret_cast<const char *>(event) + 20, 2);
                    if (width > kCaretWidth) {
                        last = Clock::now();
                        if (earliest == Clock::time_point{})
                            earliest = last;
                        // DamageNotify: the rectangle (x, y, width, height) at byte 16.
                        uint16_t box[4];
                        std::memcpy(box, reinterpret_cast<const char *>(event) + 16, sizeof box);
                        if (damages)
                            damages->push_back({last, int16_t(box[0]), int16_t(box[1]), box[2], box[3]});
                        if (m_trace)
                            std::fprintf(stderr, "damage +%.1f ms %ux%u at %u,%u\n", msBetween(m_since, last), box[2],
                                         box[3], box[0], box[1]);
                    }
                }
                free(event);
            }
            if (xcb_connection_has_error(m_connection))
                return {};
            const Clock::time_point now = Clock::now();
            if (last != Clock::time_point{} && now - last >= gap)
                break;
            if (now >= deadline)
                return {};
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, 5);
        }
        if (first)
            *first = earliest;
        return last;
    }

    // Waits until the window has been quiet for the gap (after start-up, a
    // page change): the state a learner reaches for the keyboard in.
    bool quiet(std::chrono::milliseconds gap, Clock::time_point deadline)
    {
        const int fd = xcb_get_file_descriptor(m_connection);
        Clock::time_point last = Clock::now();
        while (Clock::now() - last < gap) {
            if (Clock::now() >= deadline)
                return false;
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                if (m_damageEvent && (event->response_type & 0x7f) == m_damageEvent) {
                    uint16_t width = 0;
                    std::memcpy(&width, reinterpret_cast<const char *>(event) + 20, 2);
                    if (width > kCaretWidth)
                        last = Clock::now();
                }
                free(event);
            }
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, 5);
        }
        return true;
    }

    // Presses and releases Ctrl with the key of the keysym (a Latin-1 one).
    bool pressWithControl(xcb_keysym_t keysym)
    {
        const xcb_keycode_t control = keycodeOf(0xffe3); // Control_L
        const xcb_keycode_t key = keycodeOf(keysym);
        if (!control || !key)
            return false;
        return fake(XCB_KEY_PRESS, control) && fake(XCB_KEY_PRESS, key) && fake(XCB_KEY_RELEASE, key)
            && fake(XCB_KEY_RELEASE, control);
    }

    // Presses and releases the key of the keysym.
    bool press(xcb_keysym_t keysym)
    {
        const xcb_keycode_t key = keycodeOf(keysym);
        return key && fake(XCB_KEY_PRESS, key) && fake(XCB_KEY_RELEASE, key);
    }

    // Moves the pointer to a point of the window (its own coordinates).
    bool moveTo(xcb_window_t window, int x, int y)
    {
        xcb_translate_coordinates_reply_t *at = xcb_translate_coordinates_reply(
            m_connection, xcb_translate_coordinates(m_connection, window, m_root, int16_t(x), int16_t(y)), nullptr);
        if (!at)
            return false;
        const bool moved = fake(XCB_MOTION_NOTIFY, 0, at->dst_x, at->dst_y);
        std::free(at);
        return moved;
    }

    // A left click where the pointer is.
    bool click() { return fake(XCB_BUTTON_PRESS, 1) && fake(XCB_BUTTON_RELEASE, 1); }

    // The window's place on the screen.
    bool originOf(xcb_window_t window, int *x, int *y)
    {
        xcb_translate_coordinates_reply_t *at = xcb_translate_coordinates_reply(
            m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0), nullptr);
        if (!at)
            return false;
        *x = at->dst_x;
        *y = at->dst_y;
        std::free(at);
        return true;
    }

private:
    static xcb_extension_t &damageExtension()
    {
        static xcb_extension_t id = {"DAMAGE", 0};
        return id;
    }

    unsigned send(uint8_t minor, void *request, size_t size, bool isVoid)
    {
        static_cast<uint8_t *>(request)[1] = minor;
        xcb_protocol_request_t what{2, &damageExtension(), minor, uint8_t(isVoid)};
        iovec parts[4];
        parts[2].iov_base = request;
        parts[2].iov_len = size;
        parts[3].iov_base = nullptr;
        parts[3].iov_len = -size & 3;
        return xcb_send_request(m_connection, isVoid ? 0 : XCB_REQUEST_CHECKED, parts + 2, &what);
    }

    // Every repaint of the window is reported, rectangle by rectangle.
    void watchDamage(xcb_window_t window)
    {
        struct {
            uint8_t major, minor;
            uint16_t length;
            uint32_t damage, drawable;
            uint8_t level, pad[3];
        } create{0, 1, 0, xcb_generate_id(m_connection), window, 0 /* raw rectangles */, {}};
        send(1, &create, sizeof create, true);
        xcb_flush(m_connection);
    }

    bool fake(uint8_t type, uint8_t detail, int16_t x = 0, int16_t y = 0)
    {
        xcb_generic_error_t *error = xcb_request_check(
            m_connection, xcb_test_fake_input_checked(m_connection, type, detail, XCB_CURRENT_TIME,
                                                      type == XCB_MOTION_NOTIFY ? m_root : XCB_NONE, x, y, 0));
        if (error) {
            std::free(error);
            return false;
        }
        return true;
    }

    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    }

    pid_t pidOf(xcb_window_t window)
    {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        pid_t pid = 0;
        if (reply && xcb_get_property_value_length(reply) == 4)
            pid = pid_t(*static_cast<uint32_t *>(xcb_get_property_value(reply)));
        std::free(reply);
        return pid;
    }

    xcb_keycode_t keycodeOf(xcb_keysym_t keysym)
    {
        const xcb_setup_t *setup = xcb_get_setup(m_connection);
        const uint8_t first = setup->min_keycode;
        const uint8_t count = uint8_t(setup->max_keycode - setup->min_keycode + 1);
        xcb_get_keyboard_mapping_reply_t *map =
            xcb_get_keyboard_mapping_reply(m_connection, xcb_get_keyboard_mapping(m_connection, first, count), nullptr);
        if (!map)
            return 0;
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map);
        const int perCode = map->keysyms_per_keycode;
        xcb_keycode_t found = 0;
        for (int code = 0; code < count && !found; ++code)
            if (perCode > 0 && syms[code * perCode] == keysym)
                found = xcb_keycode_t(first + code);
        std::free(map);
        return found;
    }

    static constexpr uint16_t kCaretWidth = 12;
    // VOXLARK_SETTLE_TRACE=1: every counted damage on standard error, to see
    // what a figure is made of.
    const bool m_trace = qEnvironmentVariableIntValue("VOXLARK_SETTLE_TRACE") != 0;
    Clock::time_point m_since;

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_pidAtom = XCB_ATOM_NONE;
    uint8_t m_damageEvent = 0;
    bool m_ok = false;
};

} // namespace lark::bench
