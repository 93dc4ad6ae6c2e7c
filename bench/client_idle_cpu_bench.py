"""CPU time of the real client at rest on the signed-in home page (not connected): with the window
shown (the orb breathing), then hidden into the tray; then, as the machine's yardstick, a bare Qt
window that repaints a patch of the orb's water band at the orb's pace. Run it through bench/client_idle_cpu_bench.sh,
which gives it a private desktop with the local provider server. One sign-in through the
accessibility tree prepares a signed-in state; the client measured runs without the accessibility
bridge (a user without assistive technology).
"""

import argparse
import os
import pathlib
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests" / "e2e"))

from ferrowyn_desktop import WINDOW_TITLE, Desktop, StepFailed, wait_until  # noqa: E402
from client_footprint_bench import stop_client  # noqa: E402

GOAL_SHOWN_MS = 20
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """User and system time of all the process's threads."""
    stat = pathlib.Path(f"/proc/{pid}/stat").read_text()
    fields = stat[stat.rindex(")") + 2:].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def cpu_ms_per_second(pid, seconds):
    before, started = cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    return 1000 * (cpu_seconds(pid) - before) / (time.monotonic() - started)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="a build folder (bin/ inside)")
    parser.add_argument("--probe-port", type=int, required=True)
    parser.add_argument("--probe-ca-dir", required=True)
    parser.add_argument("--seconds", type=float, default=10)
    arguments = parser.parse_args()
    bin_dir = pathlib.Path(arguments.build) / "bin"
    work = pathlib.Path(tempfile.mkdtemp(prefix="ferrowyn-idle-cpu-"))
    desktop = Desktop(bin_dir, work / "out", work / "state", arguments.probe_port,
                      arguments.probe_ca_dir)
    try:
        desktop.start()
        import accessibility as a11y
        from client_journey import Journey
        desktop.prepare_client_folders(work / "state-signed-in")
        journey = Journey(desktop, a11y)
        journey.start()
        journey.sign_in()
        stop_client(desktop, journey.client)
        desktop.set_accessibility(False)

        process = desktop.start_client()
        wait_until(desktop.window_visible, "the window")
        time.sleep(5)  # start-up settles; the home page shows, the orb breathes
        shown = cpu_ms_per_second(process.pid, arguments.seconds)
        window = desktop.xdotool("search", "--onlyvisible", "--name", f"^{WINDOW_TITLE}$").split()[0]
        desktop.request_close(window)
        wait_until(lambda: not desktop.window_visible(), "the window to hide into the tray")
        time.sleep(1)
        hidden = cpu_ms_per_second(process.pid, arguments.seconds)
        stop_client(desktop, process)
        # The toolkit's own cost of a small frame at the orb's pace, on this machine now.
        bare = desktop.processes.start("bare", [str(bin_dir / "bare_qt_window"), "--patch-frames"],
                                       env=desktop.env)
        wait_until(lambda: desktop.xdotool("search", "--onlyvisible", "--name",
                                           "^Bare Qt window$"), "the bare window")
        time.sleep(2)
        floor = cpu_ms_per_second(bare.pid, arguments.seconds)
        desktop.processes.end(bare)
        load = os.getloadavg()[0]
        print(f"machine load average {load:.1f}")
        print(f"{'idle home page, window shown (orb breathing)':<48} {shown:7.1f} ms CPU per second"
              f"   goal <= {GOAL_SHOWN_MS}")
        print(f"{'idle home page, window hidden into the tray':<48} {hidden:7.1f} ms CPU per second"
              f"   (the runner's state poll alone)")
        print(f"{'bare Qt window, a 148x62 patch every 32 ms':<48} {floor:7.1f} ms CPU per second"
              f"   (shown / this: {shown / floor:.2f} x)")
        return 0
    except (StepFailed, subprocess.CalledProcessError) as error:
        print(f"could not measure: {error}", file=sys.stderr)
        return 1
    finally:
        desktop.end()
        subprocess.run(["rm", "-rf", str(work)])


if __name__ == "__main__":
    sys.exit(main())
