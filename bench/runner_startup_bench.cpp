// Start-up and idle cost of the runner against a bare Qt window, in one run on the X display
// of the caller (bench/runner_startup_bench.sh gives it a virtual one):
//   - exec -> the window is mapped, and exec -> its first frame is on the screen (the first
//     drawing that covers at least half of the mapped window, seen through the X Damage
//     extension on the root window), alternating runner and bare window, median of --starts
//     starts each. The runner maps its window only once the UI application has drawn a frame,
//     the bare window maps first and draws after, so the first frame is the figure that compares
//     like with like;
//   - resident memory 5 s after start: the runner, its recovery watcher, the bare window;
//   - wake-ups per second while idle (voluntary context switches of all threads), with a tray
//     host and without one.
// Prints the figures and the goals; the exit code says only whether it could measure.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Compares two programs by spawning them in turn, timing their windows through X events and
// reading their memory and context switches from /proc. MakeSandbox changes this process's
// environment first, because Spawn hands that environment on to the programs it starts. One
// MapWatcher connection serves the whole run, so each measurement drains old events, notes the
// time, spawns, waits for the window and stops the program before the next begins. The starts and
// one idle round run while a TrayHost lives; a second idle round follows once it is gone. Figures
// are gathered first and printed together at the end.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Both titles are compared for equality with the title of a newly mapped window, so they must
// match it letter for letter. The second is the one bench/bare_qt_window.cpp sets; if either
// drifts, the wait runs into its timeout.
constexpr char kRunnerTitle[] = "Ferrowyn VPN";
constexpr char kBareTitle[] = "Bare Qt window";

// Both program paths are required and have no default. They go to posix_spawn, which does not
// search PATH, so a bare command name is taken relative to the working directory.
struct Options {
  std::string runner;
  std::string bare;
  int starts = 12;
  int idle_seconds = 10;
};

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes a copy because it sorts, which leaves the caller's figures in the order they were
// measured. An even count averages the middle two: 10, 20, 30, 40 gives 25. An empty list gives 0.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t mid = values.size() / 2;
  return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Streams to the end instead of asking for a size first, since files under /proc report a size of
// 0. A file that cannot be opened gives an empty string, which the parsers below treat as a
// missing field.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A field "Name:   value ..." of /proc/<pid>/status or a task's status.
std::optional<long> StatusField(const std::string& path, const std::string& name) {
  std::istringstream lines(ReadFile(path));
  std::string line;
  while (std::getline(lines, line)) {
    // The match is anchored at the start of the line, so "voluntary_ctxt_switches" does not pick
    // up the "nonvoluntary_ctxt_switches" line. strtol skips the blanks and stops at the unit:
    // "VmRSS:   5120 kB" gives 5120.
    if (line.rfind(name + ":", 0) == 0) return std::strtol(line.c_str() + name.size() + 1, nullptr, 10);
  }
  return std::nullopt;
}

// The 1, 5 and 15 minute load averages: start times are only comparable on a quiet machine.
std::string LoadAverage() {
  std::istringstream fields(ReadFile("/proc/loadavg"));
  std::string one, five, fifteen;
  fields >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// Resident memory in kB, or -1 when the process has gone or has no such field; Mb prints that as a
// dash.
long RssKb(pid_t pid) {
  return StatusField("/proc/" + std::to_string(pid) + "/status", "VmRSS").value_or(-1);
}

// Voluntary context switches of every thread: each is a sleep that something woke.
long VoluntarySwitches(pid_t pid) {
  long total = 0;
  // Passing an error code makes a process that has gone an empty range, and so a total of 0, where
  // the other constructor would throw.
  std::error_code error;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    // A thread that ends between the listing and this read has no status left and adds 0.
    total += StatusField(task.path() / "status", "voluntary_ctxt_switches").value_or(0);
  }
  return total;
}

std::vector<std::string> CommandLineOf(pid_t pid) {
  // The kernel ends every argument with a zero byte, so a part is complete when the zero is met:
  // "prog\0--watch-parent\0" gives two parts. Empty arguments are kept, which leaves the positions
  // true. A process without a command line, such as a kernel thread, gives an empty list.
  const std::string raw = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
  std::vector<std::string> parts;
  std::string part;
  for (char c : raw) {
    if (c == '\0') {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  return parts;
}

std::optional<pid_t> ParentOf(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  // The line reads "pid (name) state parent ...", and the name may itself hold blanks and
  // brackets. Searching for the last bracket steps over it: from "41 (a) b) S 7" the rest is "S
  // 7", so the parent is 7.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream rest(stat.substr(close + 2));
  char state = 0;
  long parent = 0;
  rest >> state >> parent;
  return static_cast<pid_t>(parent);
}

// The runner's watcher: its child whose first argument is "--watch-parent".
std::optional<pid_t> FindWatcher(pid_t runner) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename();
    // Only the entries of /proc whose names are all digits are processes; this also keeps stoi
    // from throwing on names such as "meminfo".
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    // A process that ended since the listing has no parent here, and an empty optional never
    // equals a pid, so it is passed over.
    if (ParentOf(pid) != runner) continue;
    const auto arguments = CommandLineOf(pid);
    if (arguments.size() > 1 && arguments[1] == "--watch-parent") return pid;
  }
  return std::nullopt;
}

pid_t Spawn(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  // The pointers borrow the callers' strings, which outlive the posix_spawn call. The list must
  // end with a null pointer.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Output of the started programs is dropped so that it cannot mix with the printed figures.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // posix_spawn returns an error number instead of setting errno, and 0 means success. Passing
  // environ is what carries the sandbox variables and the display to the program.
  const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : -1;
}

// Waits for any process (child or not) to end; false after timeout_ms.
bool WaitForExit(pid_t pid, int timeout_ms) {
  // A pidfd becomes readable when its process ends, and it works for processes that are not
  // children of this one. waitpid alone could not wait for the watcher, which is the runner's
  // child.
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return true;  // already gone
  pollfd entry{fd, POLLIN, 0};
  const bool ended = poll(&entry, 1, timeout_ms) == 1;
  close(fd);
  // Reaps the process if it is a child of this one; for any other process the call fails and
  // changes nothing.
  if (ended) waitpid(pid, nullptr, WNOHANG);
  return ended;
}

// Asks with SIGTERM, allows 10 s, then kills. The pid must be a real one: kill with -1 would
// signal every process the user may signal.
void Stop(pid_t pid) {
  kill(pid, SIGTERM);
  if (!WaitForExit(pid, 10000)) {
    kill(pid, SIGKILL);
    WaitForExit(pid, 5000);
  }
  // Reaps a child that the timed waits did not. If WaitForExit has already reaped it, this returns
  // at once with an error.
  waitpid(pid, nullptr, 0);
}

// Runner and watcher: the watcher must be gone (and so the single-instance mutex free) before
// the next start.
void StopRunner(pid_t runner) {
  // The watcher has to be found before the runner is stopped: once its parent has ended it is
  // handed to another process, and the search by parent would miss it.
  const std::optional<pid_t> watcher = FindWatcher(runner);
  Stop(runner);
  if (watcher) WaitForExit(*watcher, 20000);
}

// Sees top-level windows being mapped on the display.
class MapWatcher {
 public:
  // On a failed connection ok_ stays false, and the caller must check ok() before using the
  // object. xcb_connect returns a connection object even then, so the destructor can still
  // disconnect it.
  MapWatcher() : connection_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(connection_) != 0) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    // This mask on the root window reports the mapping of its direct children, whichever program
    // made them.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(connection_, &xcb_damage_id);
    if (damage != nullptr && damage->present) {
      // The Damage protocol wants the version agreed before its other requests, so this comes
      // before the create.
      xcb_damage_query_version_reply_t* version = xcb_damage_query_version_reply(
          connection_, xcb_damage_query_version(connection_, 1, 1), nullptr);
      if (version != nullptr) {
        // Extension events get their numbers from the server at run time, hence the sum. A value
        // other than 0 is also what SeesFrames goes by.
        damage_event_ = damage->first_event + XCB_DAMAGE_NOTIFY;
        // Raw rectangles send an event for every drawing operation. The other report levels hold
        // events back until the recorded damage is subtracted, which nothing here does.
        xcb_damage_create(connection_, xcb_generate_id(connection_), root_,
                          XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        free(version);
      }
    }
    net_wm_name_ = Atom("_NET_WM_NAME");
    tray_selection_ = Atom("_NET_SYSTEM_TRAY_S0");
    xcb_flush(connection_);
    ok_ = true;
  }
  ~MapWatcher() { xcb_disconnect(connection_); }
  bool ok() const { return ok_; }

  // Throws away events left from an earlier start, so that a late one cannot be taken for the
  // window about to be started.
  void Drain() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) free(event);
  }

  bool SeesFrames() const { return damage_event_ != 0; }

  // Time from start until a window with this title is mapped; nothing after timeout_ms.
  std::optional<double> WaitForMapped(const std::string& title, Clock::time_point start,
                                      int timeout_ms) {
    // Without frames the wait ends at the map event, so this works with or without the Damage
    // extension.
    const std::optional<Shown> shown = WaitForShown(title, start, timeout_ms, false);
    if (!shown) return std::nullopt;
    return shown->mapped_ms;
  }

  struct Shown {
    double mapped_ms = 0;
    double frame_ms = 0;  // 0 without the Damage extension
  };

  // Waits for the window to be mapped and, with frames, for drawing on the screen that covers at
  // least half of it (the window is mapped with no background, so mapping alone draws nothing).
  std::optional<Shown> WaitForShown(const std::string& title, Clock::time_point start,
                                    int timeout_ms, bool frames) {
    // The deadline counts from the start of the program, not from this call.
    const auto deadline = start + std::chrono::milliseconds(timeout_ms);
    // Without Damage there would be no drawing to wait for, so the wait falls back to mapping
    // alone and frame_ms stays 0.
    frames = frames && SeesFrames();
    std::optional<Shown> shown;
    xcb_rectangle_t area{};
    long drawn = 0;
    for (;;) {
      // xcb's queue must be empty before the poll below. The title and geometry requests can pull
      // events off the socket into that queue, where poll does not see them.
      while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        // The top bit only marks events sent by another client; the low seven bits are the type.
        const uint8_t type = event->response_type & 0x7F;
        if (!shown && type == XCB_MAP_NOTIFY) {
          const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
          // Override-redirect windows, such as menus and tooltips, are no main windows and are
          // skipped before their title is asked for.
          if (map->override_redirect == 0 && TitleOf(map->window) == title) {
            shown = Shown{MsSince(start), 0};
            area = AreaOf(map->window);
          }
        } else if (shown && frames && type == damage_event_) {
          const auto* damage = reinterpret_cast<xcb_damage_notify_event_t*>(event);
          // The areas add up, so several smaller drawings can reach the half together. Drawing
          // seen before the map event does not count.
          drawn += Overlap(damage->area, area);
        }
        free(event);
        // Doubling the drawn area avoids a division. For 1280 x 720, which is 921600 pixels, the
        // frame counts from 460800 on.
        if (shown && (!frames || drawn * 2 >= static_cast<long>(area.width) * area.height)) {
          if (frames) shown->frame_ms = MsSince(start);
          return shown;
        }
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      // Whole milliseconds are cut off, so less than 1 ms left counts as expired. A window that
      // was mapped but not half drawn by then also gives nothing.
      if (left.count() <= 0) return std::nullopt;
      pollfd entry{xcb_get_file_descriptor(connection_), POLLIN, 0};
      poll(&entry, 1, static_cast<int>(left.count()));
      // A lost connection brings no further events, so the wait ends early.
      if (xcb_connection_has_error(connection_) != 0) return std::nullopt;
    }
  }

  // A tray host announces itself by owning this selection, here the one for screen 0.
  bool TrayHostPresent() {
    auto cookie = xcb_get_selection_owner(connection_, tray_selection_);
    xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(connection_, cookie, nullptr);
    const bool present = reply != nullptr && reply->owner != XCB_NONE;
    free(reply);
    return present;
  }

 private:
  xcb_atom_t Atom(const char* name) {
    // The 0 asks the server to create the atom if it does not exist, so the tray selection can be
    // queried before any host has used it.
    auto cookie = xcb_intern_atom(connection_, 0, static_cast<uint16_t>(strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection_, cookie, nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : XCB_NONE;
    free(reply);
    return atom;
  }

  std::string Property(xcb_window_t window, xcb_atom_t property) {
    // The length is counted in units of four bytes, so at most 1024 bytes are read. A window
    // without the property, or one already gone, gives an empty string.
    auto cookie = xcb_get_property(connection_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection_, cookie, nullptr);
    std::string value;
    if (reply != nullptr) {
      value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                   static_cast<size_t>(xcb_get_property_value_length(reply)));
    }
    free(reply);
    return value;
  }

  // The window's rectangle on the screen.
  xcb_rectangle_t AreaOf(xcb_window_t window) {
    xcb_rectangle_t area{};
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
    // The position in the geometry reply is relative to the parent window, so the window's own
    // corner is translated to the root, the coordinates in which damage is reported.
    xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr);
    if (geometry != nullptr && origin != nullptr) {
      area = {origin->dst_x, origin->dst_y, geometry->width, geometry->height};
    }
    free(geometry);
    free(origin);
    return area;
  }

  static long Overlap(const xcb_rectangle_t& a, const xcb_rectangle_t& b) {
    const long left = std::max<long>(a.x, b.x);
    const long top = std::max<long>(a.y, b.y);
    const long right = std::min<long>(a.x + a.width, b.x + b.width);
    const long bottom = std::min<long>(a.y + a.height, b.y + b.height);
    // Both sides are tested before multiplying, since rectangles apart in both directions would
    // give two negative sides and a positive product. A 1920 x 1080 rectangle at 0, 0 and a 1280 x
    // 720 one at 10, 10 share 1280 * 720 = 921600.
    return right > left && bottom > top ? (right - left) * (bottom - top) : 0;
  }

  // Prefers the UTF-8 title and falls back to the older WM_NAME for windows that set only that.
  std::string TitleOf(xcb_window_t window) {
    std::string title = Property(window, net_wm_name_);
    return title.empty() ? Property(window, XCB_ATOM_WM_NAME) : title;
  }

  xcb_connection_t* connection_;
  xcb_window_t root_ = 0;
  xcb_atom_t net_wm_name_ = XCB_NONE;
  xcb_atom_t tray_selection_ = XCB_NONE;
  uint8_t damage_event_ = 0;  // 0: the display has no Damage extension
  bool ok_ = false;
};

// A tray host (trayer) for as long as the object lives.
class TrayHost {
 public:
  // Starting the process is not enough: it polls up to 250 times at 20 ms, about 5 s, until the
  // selection has an owner. Callers check ready() afterwards.
  explicit TrayHost(MapWatcher& display) {
    pid_ = Spawn("/usr/bin/trayer", {"--edge", "top", "--align", "right", "--SetDockType", "true",
                                     "--widthtype", "pixel", "--width", "200"});
    for (int i = 0; i < 250 && pid_ > 0 && !display.TrayHostPresent(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ready_ = pid_ > 0 && display.TrayHostPresent();
  }
  ~TrayHost() {
    // The guard keeps a failed spawn's -1 away from kill.
    if (pid_ > 0) Stop(pid_);
  }
  bool ready() const { return ready_; }

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
};

// Folders of its own for the runner: per-user folder, emulated registry, session objects.
std::string MakeSandbox() {
  // mkdtemp writes the unique name over the X's, so the pattern has to be a writable array.
  char pattern[] = "/tmp/ferrowyn-bench-XXXXXX";
  const char* made = mkdtemp(pattern);
  if (made == nullptr) return std::string();
  const std::string root = made;
  for (const char* name : {"xdg-runtime", "local", "registry", "program-files", "program-data"}) {
    std::filesystem::create_directories(root + "/" + name);
  }
  // The XDG rules want the runtime folder open to its owner alone, mode 0700.
  std::filesystem::permissions(root + "/xdg-runtime", std::filesystem::perms::owner_all);
  setenv("LOCALAPPDATA", (root + "/local").c_str(), 1);
  setenv("FERROWYN_USER_REGISTRY", (root + "/registry").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (root + "/xdg-runtime").c_str(), 1);
  setenv("FERROWYN_PROGRAM_FILES", (root + "/program-files").c_str(), 1);
  setenv("FERROWYN_PROGRAM_DATA", (root + "/program-data").c_str(), 1);
  // Keeps Qt on the X display that MapWatcher listens to, whatever platform the caller's
  // environment names.
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  return root;
}

struct StartFigures {
  std::vector<double> runner_ms;
  std::vector<double> bare_ms;
  std::vector<double> runner_frame_ms;
  std::vector<double> bare_frame_ms;
};

bool MeasureStarts(const Options& options, MapWatcher& display, StartFigures& figures) {
  for (int i = 0; i < options.starts; ++i) {
    for (int turn = 0; turn < 2; ++turn) {
      // Alternate who goes first, so that neither always follows the other's exit.
      const bool runner = (turn == 0) == (i % 2 == 0);
      display.Drain();
      // Taken before the spawn, so the cost of creating the process is part of the figure.
      const auto start = Clock::now();
      const pid_t pid = Spawn(runner ? options.runner : options.bare, {});
      if (pid < 0) return false;
      const auto shown = display.WaitForShown(runner ? kRunnerTitle : kBareTitle, start, 20000, true);
      // The program is stopped before the result is looked at, so a start that timed out leaves
      // nothing running.
      if (runner) {
        StopRunner(pid);
      } else {
        Stop(pid);
      }
      if (!shown) {
        std::fprintf(stderr, "%s: no window within 20 s\n", runner ? "runner" : "bare window");
        return false;
      }
      (runner ? figures.runner_ms : figures.bare_ms).push_back(shown->mapped_ms);
      (runner ? figures.runner_frame_ms : figures.bare_frame_ms).push_back(shown->frame_ms);
    }
  }
  return true;
}

// The -1 defaults stand for figures that were not taken, such as the watcher's memory for the bare
// window.
struct IdleFigures {
  long rss_kb = -1;
  long watcher_rss_kb = -1;
  double wakeups_per_s = -1;
};

// Starts the program, reads its memory 5 s after the start and then counts its wake-ups over
// idle_seconds.
IdleFigures MeasureIdle(const std::string& program, const std::string& title, bool runner,
                        int idle_seconds, MapWatcher& display) {
  IdleFigures figures;
  display.Drain();
  const auto start = Clock::now();
  const pid_t pid = Spawn(program, {});
  if (pid < 0) return figures;
  display.WaitForMapped(title, start, 20000);
  // Measured from the start, not from the map event, so both programs are read at the same age.
  std::this_thread::sleep_until(start + std::chrono::seconds(5));
  figures.rss_kb = RssKb(pid);
  if (runner) {
    if (auto watcher = FindWatcher(pid)) figures.watcher_rss_kb = RssKb(*watcher);
  }
  const long before = VoluntarySwitches(pid);
  const auto sample_start = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(idle_seconds));
  const long after = VoluntarySwitches(pid);
  // Divides by the time that really passed, as a sleep can overrun: 110 switches in 10 s give 11
  // per second. Only the main process is counted, not the watcher.
  figures.wakeups_per_s = static_cast<double>(after - before) / (MsSince(sample_start) / 1000.0);
  if (runner) {
    StopRunner(pid);
  } else {
    Stop(pid);
  }
  return figures;
}

void PrintRow(const char* name, const std::string& runner, const std::string& bare,
              const std::string& goal) {
  std::printf("%-44s %14s %14s   %s\n", name, runner.c_str(), bare.c_str(), goal.c_str());
}

std::string Fixed(double value, const char* unit) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f %s", value, unit);
  return text;
}

// 5120 kB prints as "5.0 MB".
std::string Mb(long kb) { return kb < 0 ? std::string("-") : Fixed(static_cast<double>(kb) / 1024.0, "MB"); }

// Arguments are read as name and value pairs. Text that is no number becomes 0 and is raised to 1,
// so there is at least one start and one idle second; the minimum rows in main rely on a list that
// is not empty.
std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--runner") options.runner = value;
    else if (name == "--bare") options.bare = value;
    else if (name == "--starts") options.starts = std::max(1, std::atoi(value.c_str()));
    else if (name == "--idle-seconds") options.idle_seconds = std::max(1, std::atoi(value.c_str()));
    else return std::nullopt;
  }
  if (options.runner.empty() || options.bare.empty()) return std::nullopt;
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = ParseOptions(argc, argv);
  if (!options) {
    std::fprintf(stderr,
                 "usage: %s --runner OARLIGHT --bare BARE_QT_WINDOW [--starts N] [--idle-seconds S]\n",
                 argv[0]);
    return 2;
  }
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "needs an X display (bench/runner_startup_bench.sh starts one)\n");
    return 2;
  }
  // Comes before anything is spawned, since a program sees only the variables set before its
  // start.
  const std::string sandbox = MakeSandbox();
  MapWatcher display;
  if (sandbox.empty() || !display.ok()) {
    std::fprintf(stderr, "cannot make the sandbox or reach the display\n");
    return 2;
  }

  const std::string load_before = LoadAverage();
  StartFigures starts;
  IdleFigures runner_tray, bare_tray;
  {
    TrayHost tray(display);
    if (!tray.ready()) {
      std::fprintf(stderr, "trayer did not take the tray\n");
      return 2;
    }
    // Exit code 1 means a start failed while measuring; 2 means the setup or the arguments did.
    if (!MeasureStarts(*options, display, starts)) return 1;
    runner_tray = MeasureIdle(options->runner, kRunnerTitle, true, options->idle_seconds, display);
    bare_tray = MeasureIdle(options->bare, kBareTitle, false, options->idle_seconds, display);
  }
  // The tray host's scope has closed, and its destructor has stopped trayer, so these two rounds
  // run without it.
  const IdleFigures runner_alone =
      MeasureIdle(options->runner, kRunnerTitle, true, options->idle_seconds, display);
  const IdleFigures bare_alone =
      MeasureIdle(options->bare, kBareTitle, false, options->idle_seconds, display);
  // Removed only now that the programs using these folders have been stopped.
  std::filesystem::remove_all(sandbox);

  const double runner_start = Median(starts.runner_ms);
  const double bare_start = Median(starts.bare_ms);
  std::printf("%d starts each, alternating; idle counted over %d s\n", options->starts,
              options->idle_seconds);
  std::printf("load average (1, 5, 15 min) before: %s, after: %s\n\n", load_before.c_str(),
              LoadAverage().c_str());
  PrintRow("figure", "runner", "bare window", "goal");
  // Without Damage every frame time is 0 and the ratio would be 0 / 0, so a row of dashes is
  // printed instead.
  if (display.SeesFrames()) {
    const double runner_frame = Median(starts.runner_frame_ms);
    const double bare_frame = Median(starts.bare_frame_ms);
    PrintRow("exec -> first frame on screen, median", Fixed(runner_frame, "ms"),
             Fixed(bare_frame, "ms"),
             "runner <= 1.5 x bare (now " + Fixed(runner_frame / bare_frame, "x") + ")");
  } else {
    PrintRow("exec -> first frame on screen", "-", "-", "the display has no Damage extension");
  }
  PrintRow("exec -> window mapped, median", Fixed(runner_start, "ms"), Fixed(bare_start, "ms"),
           "(now " + Fixed(runner_start / bare_start, "x") + ")");
  // The fastest start is the one least disturbed by other work on the machine.
  PrintRow("exec -> window mapped, min", Fixed(*std::min_element(starts.runner_ms.begin(), starts.runner_ms.end()), "ms"),
           Fixed(*std::min_element(starts.bare_ms.begin(), starts.bare_ms.end()), "ms"), "");
  PrintRow("RSS 5 s after start, main process", Mb(runner_tray.rss_kb), Mb(bare_tray.rss_kb), "");
  PrintRow("RSS 5 s after start, recovery watcher", Mb(runner_tray.watcher_rss_kb), "-",
           "<= 5 MB");
  PrintRow("wake-ups while idle, with a tray host", Fixed(runner_tray.wakeups_per_s, "/s"),
           Fixed(bare_tray.wakeups_per_s, "/s"), "<= 11 /s");
  PrintRow("wake-ups while idle, without a tray host", Fixed(runner_alone.wakeups_per_s, "/s"),
           Fixed(bare_alone.wakeups_per_s, "/s"), "<= 11 /s");
  // The single figures, in the order measured, show outliers and drift that a median hides.
  std::printf("\nfirst frames (ms), runner:");
  for (double ms : starts.runner_frame_ms) std::printf(" %.0f", ms);
  std::printf("\nfirst frames (ms), bare:  ");
  for (double ms : starts.bare_frame_ms) std::printf(" %.0f", ms);
  std::printf("\nstarts (ms), runner:");
  for (double ms : starts.runner_ms) std::printf(" %.0f", ms);
  std::printf("\nstarts (ms), bare:  ");
  for (double ms : starts.bare_ms) std::printf(" %.0f", ms);
  std::printf("\n");
  return 0;
}
