"""The hardware actions end to end: each details action with each option gives a value of the
right form, and where the machine reports the same fact (the kernel's processor list, nproc,
/proc/meminfo, the volume's statvfs) the value matches; display settings, sounds, tones and
the screen saver under Wine; what the Linux build cannot do fails saying so."""

import os
import re
import socket
import struct
import wave
from pathlib import Path

from harness import both, native_only, win_path, wine_only

VARS_KEY = "HKCU\\Software\\Zelko\\UserVariables"
DESKTOP = "HKCU\\Control Panel\\Desktop"


def into(h, action, name, options="", **fields):
    return h.step(action, options=options, output="Variable", output_target=name,
                  onfail="Stop Silently", **fields)


def facts(h, action, options, **fields):
    """Runs one details step per option text (in one run) and returns {options: value}."""
    names = {opts: f"fact{i}" for i, opts in enumerate(options)}
    h.reg_delete(VARS_KEY, key=True)
    r = h.zelko(h.script(*(into(h, action, names[o], o, **fields) for o in options)), "-L")
    assert r.code == 0 and "RUN FAILED" not in r.new_log, r.new_log
    found = {}
    for opts, name in names.items():
        value = h.reg_query(f"{VARS_KEY}\\{name}")
        assert value is not None, (opts, r.new_log)
        found[opts] = value[1]
    return found


def error_of(h, step):
    """The step error of one failing step (the run's log at level 1 shows it)."""
    r = h.zelko(h.script(step), "-L")
    assert "RUN FAILED" in r.new_log, r.new_log
    m = re.search(r"Error:  (.*)", r.new_log)
    assert m, r.new_log
    return m.group(1).rstrip("\r")


def cpuinfo():
    first = open("/proc/cpuinfo", encoding="latin-1").read().split("\n\n")[0]
    fields = {}
    for line in first.splitlines():
        name, _, value = line.partition(":")
        fields[name.strip()] = value.strip()
    return fields


def meminfo():
    out = {}
    for line in open("/proc/meminfo", encoding="latin-1"):
        name, _, value = line.partition(":")
        out[name] = int(value.split()[0]) * 1024
    return out


def near(value, expected, share):
    return abs(value - expected) <= expected * share


@both
def test_processor_details_match_the_kernel(h):
    info = cpuinfo()
    flags = set(info["flags"].split())
    family, model, stepping = int(info["cpu family"]), int(info["model"]), int(info["stepping"])
    options = ["Architecture", "Description", "Extended Model", "Extended Family", "Stepping",
               "Model", "Family", "Revision", "Number of Processors", "Speed,Test", "Speed",
               "Instructions", "Manufacturer", "Nothing"]
    got = facts(h, "Processor (CPU) Details", options)
    # A 32-bit program sees an x86 processor; the Linux build names the machine as Windows would.
    assert got["Architecture"] == ("AMD64" if h.native else "x86")
    assert re.fullmatch(rf".*Family {family} Model {model} Stepping {stepping}, {info['vendor_id']}",
                        got["Description"], re.S), got["Description"]
    assert got["Description"].startswith(info["model name"].strip() + "\n")
    assert got["Stepping"] == f"{stepping:X}"
    if family in (6, 15):  # the kernel's model then includes the extended model
        assert got["Extended Model"] == f"{model:X}"
        assert got["Model"] == f"{model & 0xF:X}"
    assert got["Family"] == f"{min(family, 15):X}"
    assert re.fullmatch(r"[0-9A-F]+", got["Extended Family"])
    assert re.fullmatch(r"[0-9a-fA-F]{4}", got["Revision"]), got["Revision"]
    assert int(got["Number of Processors"]) == os.cpu_count()
    assert re.fullmatch(r"\d+(\.\d{1,7})? GHz", got["Speed,Test"]), got["Speed,Test"]
    assert float(got["Speed,Test"].split()[0]) > 0.1
    assert re.fullmatch(r"\d+\.\d\d GHz", got["Speed"]), got["Speed"]
    names = [("mmx", "MMX"), ("3dnow", "3DNow"), ("sse", "SSE"), ("sse2", "SSE2"), ("pni", "SSE3"),
             ("ssse3", "SSSE3"), ("sse4_1", "SSSE4.1"), ("sse4_2", "SSSE4.2"), ("tm", "Thermal Monitoring")]
    assert got["Instructions"] == ", ".join(name for flag, name in names if flag in flags)
    assert got["Manufacturer"] == ("AMD" if info["vendor_id"] == "AuthenticAMD" else "Intel")
    assert got["Nothing"] == ""


@both
def test_memory_details_match_meminfo(h):
    mem = meminfo()
    options = ["Total Memory", "Free Memory", "Used Memory", "Total Memory,K", "Total Memory,MB",
               "Total Memory,GB", "% Used", "% Free"]
    got = facts(h, "Memory Details", options)
    total, free = int(got["Total Memory"]), int(got["Free Memory"])
    assert near(total, mem["MemTotal"], 0.03), (total, mem["MemTotal"])
    assert near(free, mem["MemAvailable"], 0.10) or abs(free - mem["MemAvailable"]) < total * 0.05
    assert abs(int(got["Used Memory"]) - (total - free)) < total * 0.05
    assert int(got["Total Memory,K"]) == total // 1024
    assert int(got["Total Memory,MB"]) == total // 2**20
    assert re.fullmatch(r"\d+\.\d\d", got["Total Memory,GB"])
    assert abs(float(got["Total Memory,GB"]) - total / 2**30) <= 0.02
    assert abs(int(got["% Used"]) + int(got["% Free"]) - 100) <= 1


@both
def test_storage_details_match_statvfs(h):
    folder = h.tmp / "run"
    folder.mkdir(exist_ok=True)
    where = str(folder) if h.native else win_path(folder)
    options = ["Total", "Free", "Used", "Total,K", "Total,MB", "Total,SI Megabyte", "Total,GB",
               "Total,SI Gigabyte", "Total,TB", "Total,SI Terabyte", "Nothing"]
    got = facts(h, "Storage Details", options, value1=where)
    v = os.statvfs(folder)
    total, free = v.f_blocks * v.f_frsize, v.f_bavail * v.f_frsize
    assert near(int(got["Total"]), total, 0.01), (got["Total"], total)
    # Other programs write to the same disk meanwhile.
    assert abs(int(got["Free"]) - free) < total * 0.02, (got["Free"], free)
    assert abs(int(got["Used"]) - (total - free)) < total * 0.02
    t = int(got["Total"])
    assert int(got["Total,K"]) == t // 1024
    assert int(got["Total,MB"]) == t // 2**20
    assert int(got["Total,SI Megabyte"]) == t // 10**6
    for option, unit, scale in [("Total,GB", 2**30, 10), ("Total,SI Gigabyte", 10**9, 10),
                                ("Total,TB", 2**40, 1000), ("Total,SI Terabyte", 10**12, 1000)]:
        assert re.fullmatch(r"\d+(\.\d+)?", got[option]), (option, got[option])
        assert float(got[option]) == (t * scale // unit) / scale, (option, got[option])
    assert got["Nothing"] == ""
    missing = ("/no/such/folder" if h.native else "Q:\\no\\such\\folder")
    assert error_of(h, into(h, "Storage Details", "x", "Total", value1=missing)).startswith(
        f'Unable to read the space of "{missing}": ')


@wine_only
def test_the_drive_list_names_the_prefix_drive(h):
    got = facts(h, "Storage Details", ["List"])
    lines = got["List"].split("\r\n")
    assert lines[-1] == ""
    assert "C:\\" in [line.split("  ")[0] for line in lines]
    assert all(re.fullmatch(r"[A-Z]:\\(  .+)?", line) for line in lines[:-1]), lines


@both
def test_operating_system_details(h):
    common = ["Computer Name", "Description", "Major Version", "Minor Version", "Version",
              "Build Number"]
    windows_only = ["Product Type", "Platform ID", "Suite Mask", "Service Pack", "Install"]
    got = facts(h, "Operating System Details", common + ([] if h.native else windows_only))
    assert got["Version"] == f"{got['Major Version']}.{got['Minor Version']}"
    assert got["Build Number"].isdigit()
    if h.native:
        release = os.uname().release
        assert got["Computer Name"] == socket.gethostname()
        assert release.startswith(got["Version"] + ".")
        pretty = re.search(r'^PRETTY_NAME="?(.*?)"?$', open("/etc/os-release").read(), re.M).group(1)
        assert got["Description"] == pretty
        for option, what in [("Product Type", "product type"), ("Install", "installation folder")]:
            assert error_of(h, into(h, "Operating System Details", "x", option)) == \
                f"This system does not report its {what}"
        return
    assert got["Computer Name"].upper() == socket.gethostname().upper()[:15]
    names = {"5.1": "Windows XP", "6.0": "Windows Vista", "6.1": "Windows 7", "5.2": "Windows 2003"}
    assert got["Description"] == names.get(got["Version"], "Unknown"), got
    assert got["Product Type"] == "1" and got["Platform ID"] == "2"
    assert got["Suite Mask"].isdigit()
    assert got["Install"].lower() == "c:\\windows"


@wine_only
def test_video_details(h):
    got = facts(h, "Video Details", ["Color Depth", "Maximum Colors", "Monitors", "Resolution",
                                     "Resolution 2", "Nothing"])
    # The test desktop: one 1280 x 1024 screen of 24-bit colour, shown as 32 bits a pixel.
    assert got["Color Depth"] == "32"
    assert got["Maximum Colors"] == str(2**24)
    assert got["Monitors"] == "1"
    assert got["Resolution"] == "1280 x 1024"
    assert got["Resolution 2"] == "0 x 0"
    assert got["Nothing"] == ""
    # The video memory and refresh rate come from DirectDraw: a number, or the driver's reason.
    for option in ["Memory", "Memory,MB", "Frequency"]:
        r = h.zelko(h.script(into(h, "Video Details", "v", option)), "-L")
        if "RUN FAILED" in r.new_log:
            assert re.search(r"Error:  \S", r.new_log), r.new_log
        else:
            assert h.reg_query(f"{VARS_KEY}\\v")[1].isdigit()


def resolution(h):
    return facts(h, "Video Details", ["Resolution"])["Resolution"]


@wine_only
def test_display_settings_change_only_to_modes_the_screen_takes(h):
    # Wine's X11 driver on Xvfb offers the one mode the server was started with: the same mode
    # is set (and kept), any other is refused after the test and leaves the display alone.
    for text in ["1280x1024, 32, 60", "1280x1024, True Color (32 Bit)", "1280 x 1024"]:
        r = h.zelko(h.script(h.step("Change Display Settings", text=text, onfail="Stop Silently")), "-L")
        assert "RUN FAILED" not in r.new_log, (text, r.new_log)
    assert resolution(h) == "1280 x 1024"
    cases = [
        ("1024x768, 32, 60", "Unable to set the display mode 1024x768, 32 bits, 60 Hz: "),
        ("12345x678", "Unable to set the display mode 12345x678: "),
        ("", "No display mode given"),
        ("-800x600", "No display mode given"),
    ]
    for text, error in cases:
        assert error_of(h, h.step("Change Display Settings", text=text, onfail="Stop Silently")).startswith(error), text
        assert resolution(h) == "1280 x 1024", text


def write_wave(path, ms=50):
    with wave.open(str(path), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(8000)
        frames = 8000 * ms // 1000
        w.writeframes(struct.pack(f"<{frames}h", *([1000, -1000] * (frames // 2))))


@wine_only
def test_sounds_and_tones(h):
    sound = h.tmp / "ping.wav"
    write_wave(sound)
    # The step's result is the system's: with a sound device the sound plays; on a machine
    # without one (a test box, a server) the system refuses a sound the step waits for.
    has_device = Path("/dev/snd").is_dir() and any(Path("/dev/snd").glob("pcm*"))
    for options in ["Sync", ""]:
        r = h.zelko(h.script(h.step("Play Sound", text=win_path(sound), options=options,
                                    onfail="Stop Silently")), "-L")
        if has_device or not options:  # an asynchronous sound is only started
            assert "RUN FAILED" not in r.new_log, (options, r.new_log)
        else:
            assert "Error:  The sound could not be played" in r.new_log, (options, r.new_log)
    not_a_sound = h.tmp / "notes.wav"
    not_a_sound.write_bytes(b"just some text, not a sound")
    for path in [not_a_sound, h.tmp / "missing.wav", h.tmp]:
        assert error_of(h, h.step("Play Sound", text=win_path(path), options="Sync",
                                  onfail="Stop Silently")) == "Incorrect media file", path
    # Tones: audible ones, out-of-range ones, rests; none fails.
    script = h.script(*(h.step("Play Tone", text=str(hz), timeout=str(ms), onfail="Stop Silently")
                        for hz, ms in [(440, 100), (0, 100), (1, 3), (20, 50), (40000, 50), (440, 100000)]),
                      h.step("Write to Log", text="tones done"))
    r = h.zelko(script, "-L")
    assert "tones done" in r.new_log and "RUN FAILED" not in r.new_log, r.new_log


@wine_only
def test_screen_saver_is_disabled_and_enabled_again(h):
    active, saver, backup = (f"{DESKTOP}\\ScreenSaveActive", f"{DESKTOP}\\SCRNSAVE.EXE",
                             f"{DESKTOP}\\SCRNSAVE.EXE.BAK")
    h.reg_set(saver, "REG_SZ", "C:\\windows\\system32\\mine.scr")
    h.reg_delete(backup)
    assert h.zelko(h.script(h.step("Disable Screen Saver"))).code == 0
    assert h.reg_query(active) == ("REG_SZ", "0")
    assert h.reg_query(saver) is None
    assert h.reg_query(backup) == ("REG_SZ", "C:\\windows\\system32\\mine.scr")
    assert h.zelko(h.script(h.step("Enable Screen Saver"))).code == 0
    assert h.reg_query(active) == ("REG_SZ", "1")
    assert h.reg_query(saver) == ("REG_SZ", "C:\\windows\\system32\\mine.scr")
    assert h.reg_query(backup) is None
    # With neither set, enabling names the logon screen saver of the system folder.
    h.reg_delete(saver)
    assert h.zelko(h.script(h.step("Enable Screen Saver"))).code == 0
    assert h.reg_query(saver)[1].lower() == "c:\\windows\\system32\\logon.scr"
    h.reg_delete(saver)


@native_only
def test_what_needs_a_desktop_fails_saying_so(h):
    cases = [
        (into(h, "Video Details", "v", "Resolution"), "Video details are not available on this platform"),
        (h.step("Change Display Settings", text="1024x768, 32, 60", onfail="Stop Silently"),
         "Display settings cannot be changed on this platform"),
        (h.step("Disable Screen Saver", onfail="Stop Silently"),
         "The screen saver cannot be changed on this platform"),
        (into(h, "Storage Details", "v", "List"), "This system has no drive letters"),
    ]
    for step, error in cases:
        assert error_of(h, step) == error
    sound = h.tmp / "ping.wav"
    write_wave(sound)
    assert error_of(h, h.step("Play Sound", text=str(sound), onfail="Stop Silently")) == \
        "Sounds cannot be played on this platform"
    # A tone never fails the run: without sound it becomes a rest.
    r = h.zelko(h.script(h.step("Play Tone", text="440", timeout="100")), "-L")
    assert "    Tones cannot be played on this platform: resting 100 ms instead" in r.new_log
    assert "RUN FAILED" not in r.new_log
