// fontconfig 2.14 leaks a few hundred bytes while it parses its configuration files on the
// first FcInit of a process; that is fontconfig's, not ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
