"""Start-up and memory of the real client (runner + UI application) beside a bare Qt window.

Run it through bench/client_footprint_bench.sh, which gives it a private desktop. In one run:
  1. exec -> first frame of the window (the runner maps it once the UI has drawn its first
     frame): runner_startup_bench, alternating with the bare window, on the sign-in page;
  2. resident memory of the runner's main process 5 s after start on the sign-in page, beside
     the bare window's 5 s after its start (median of --memory-starts each, alternating);
  3. the same on the signed-in home page 5 s after start (idle), and 5 s after the tunnel came
     up (connected from the tray); mihomo is a process of its own and not counted.
The clients measured run without the accessibility bridge (a user without assistive technology);
only the one sign-in that prepares step 3 is driven through the accessibility tree.
"""

import argparse
import contextlib
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests" / "e2e"))

from ferrowyn_desktop import Desktop, StepFailed, client_proxy_port, wait_until  # noqa: E402

GOAL_START_MS = 400
GOAL_RSS_MB = 60


def rss_mb(pid):
    for line in pathlib.Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1]) / 1024
    return float("nan")


def rss_split(pid):
    """Anonymous (heap, image caches) and file-backed (libraries) parts of the resident set."""
    fields = {}
    for line in pathlib.Path(f"/proc/{pid}/status").read_text().splitlines():
        name, _, value = line.partition(":")
        if name in ("RssAnon", "RssFile", "RssShmem"):
            fields[name] = int(value.split()[0]) / 1024
    return " ".join(f"{name[3:].lower()} {value:.1f}" for name, value in fields.items())


def watcher_of(pid):
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        with contextlib.suppress(OSError):
            stat = (entry / "stat").read_text()
            if int(stat[stat.rindex(")") + 2:].split()[1]) == pid and \
                    b"--watch-parent" in (entry / "cmdline").read_bytes():
                return int(entry.name)
    return None


def stop_client(desktop, process):
    watcher = watcher_of(process.pid)
    desktop.processes.end(process)
    if watcher:
        # The next start needs the single-instance lock that the watcher still holds.
        wait_until(lambda: not pathlib.Path(f"/proc/{watcher}").exists() or
                   "Z" in pathlib.Path(f"/proc/{watcher}/stat").read_text().split()[2],
                   "the recovery watcher to end", timeout=30)


def memory_at_5s(desktop, program, title, name):
    started = time.monotonic()
    process = desktop.processes.start(name, [program], env=desktop.env)
    wait_until(lambda: desktop.xdotool("search", "--onlyvisible", "--name", f"^{title}$"),
               f"the window of {name}", timeout=60)
    time.sleep(max(0.0, started + 5 - time.monotonic()))
    figure = rss_mb(process.pid)
    return process, figure


def connected(desktop):
    return client_proxy_port(desktop.registry_folder) is not None


def connect_from_tray(desktop, process):
    """Tray menu with the keyboard: the second entry is "连接"."""
    icon = wait_until(lambda: desktop.tray_icon_window(process.pid), "the tray icon")
    for _ in range(5):
        desktop.right_click(icon)
        time.sleep(0.5)
        desktop.key("Down")
        desktop.key("Down")
        desktop.key("Return")
        with contextlib.suppress(StepFailed):
            return wait_until(lambda: connected(desktop), "the tunnel to come up", timeout=30)
    raise StepFailed("connecting from the tray did not bring the tunnel up")


def row(name, runner, bare, goal):
    ratio = f"{runner / bare:.2f} x" if bare else "-"
    print(f"{name:<44} {runner:9.1f} MB {bare:11.1f} MB {ratio:>9}   {goal}", flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="a build folder (bin/ inside)")
    parser.add_argument("--probe-port", type=int, required=True)
    parser.add_argument("--probe-ca-dir", required=True)
    parser.add_argument("--starts", type=int, default=12)
    parser.add_argument("--memory-starts", type=int, default=3)
    arguments = parser.parse_args()
    bin_dir = pathlib.Path(arguments.build) / "bin"
    work = pathlib.Path(tempfile.mkdtemp(prefix="ferrowyn-footprint-"))
    desktop = Desktop(bin_dir, work / "out", work / "state-signed-out", arguments.probe_port,
                      arguments.probe_ca_dir)
    try:
        # The start-up bench brings its own tray host and sandbox.
        desktop.start(tray_host=False)
        desktop.set_accessibility(False)
        print(f"== exec -> first frame (runner_startup_bench, {arguments.starts} starts each)",
              flush=True)
        subprocess.run([str(bin_dir / "runner_startup_bench"),
                        "--runner", str(bin_dir / "oarlight"),
                        "--bare", str(bin_dir / "bare_qt_window"),
                        "--starts", str(arguments.starts), "--idle-seconds", "2"],
                       env=desktop.env, check=True)
        print(f"   goal: oarlight <= {GOAL_START_MS} ms\n", flush=True)

        desktop.start_tray_host()
        signed_out, bare = [], []
        for turn in range(arguments.memory_starts):
            desktop.prepare_client_folders(work / f"state-signed-out-{turn}")
            process, figure = memory_at_5s(desktop, str(bin_dir / "oarlight"), "Ferrowyn VPN",
                                           "oarlight")
            signed_out.append(figure)
            stop_client(desktop, process)
            process, figure = memory_at_5s(desktop, str(bin_dir / "bare_qt_window"),
                                           "Bare Qt window", "bare")
            bare.append(figure)
            desktop.processes.end(process)

        # A signed-in state: one sign-in through the accessibility tree, then measured without.
        import accessibility as a11y
        from client_journey import Journey
        desktop.prepare_client_folders(work / "state-signed-in")
        desktop.set_accessibility(True)
        journey = Journey(desktop, a11y)
        journey.start()
        journey.sign_in()
        stop_client(desktop, journey.client)
        desktop.set_accessibility(False)
        home, home_idle = [], []
        for _ in range(arguments.memory_starts):
            started = time.monotonic()
            process = desktop.start_client()
            wait_until(desktop.window_visible, "the window")
            # The signed-in home page before connecting: what the page costs without the engine.
            time.sleep(max(0.0, started + 5 - time.monotonic()))
            home_idle.append(rss_mb(process.pid))
            idle_split = rss_split(process.pid)
            connect_from_tray(desktop, process)
            time.sleep(5)
            home.append(rss_mb(process.pid))
            connected_split = rss_split(process.pid)
            stop_client(desktop, process)
            wait_until(lambda: not connected(desktop), "the proxy settings to be restored")

        median_bare = statistics.median(bare)
        print(f"== resident memory of the runner's main process (median of "
              f"{arguments.memory_starts}; bare window 5 s after its start)")
        print(f"{'figure':<44} {'oarlight':>12} {'bare window':>14} {'ratio':>9}   goal")
        row("RSS 5 s after start, sign-in page", statistics.median(signed_out), median_bare,
            f"<= {GOAL_RSS_MB} MB")
        row("RSS 5 s after start, home page (idle)", statistics.median(home_idle), median_bare,
            "(where the connected figure starts)")
        row("RSS 5 s after connecting, home page", statistics.median(home), median_bare,
            f"<= {GOAL_RSS_MB} MB")
        print(f"samples: sign-in {['%.1f' % v for v in signed_out]}, home idle "
              f"{['%.1f' % v for v in home_idle]}, home connected {['%.1f' % v for v in home]}, "
              f"bare {['%.1f' % v for v in bare]}")
        print(f"home page, MB: idle {idle_split}; connected {connected_split}")
        return 0
    except (StepFailed, subprocess.CalledProcessError) as error:
        print(f"could not measure: {error}", file=sys.stderr)
        return 1
    finally:
        desktop.end()
        subprocess.run(["rm", "-rf", str(work)])


if __name__ == "__main__":
    sys.exit(main())
