# The hardening that Debian builds its own packages with (dpkg-buildflags with
# DEB_BUILD_MAINT_OPTIONS=hardening=+all on Debian 12), for every program of every build, so that
# the package's programs are what hardening-check expects and a test run exercises the very code
# that ships: position-independent executables (PIE), relocations read-only after start-up with
# every symbol bound at once (relro, now), a stack protector, and the checked variants of the C
# library's string and memory functions (FORTIFY).
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)

add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
add_link_options(LINKER:-z,relro LINKER:-z,now)
# FORTIFY needs the optimizer (glibc warns, and so fails a -Werror build, without it). The
# sanitizers check those calls themselves and are documented to work best without it.
if(NOT DCF77_SANITIZE AND NOT DCF77_SANITIZE_THREAD)
    add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
endif()
