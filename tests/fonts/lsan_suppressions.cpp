// fontconfig 2.14 leaks a few hundred bytes while it parses its configuration files on the
// first FcInit of a process; libdbus keeps a buffer when SDL asks the session bus for an
// audio device. Neither is ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}
