# The Linux build hardened as Debian builds its packages (dpkg-buildflags with
# hardening=+all): fortified libc calls, stack protector, read-only relocations
# bound at start, and a position-independent program. (-Wall -Werror already
# make format warnings errors; format-security is left out for the tests, which
# hand PrintText formats without arguments on purpose.) Not with the sanitizers
# (the asan preset, make fuzz): their runtimes replace the fortified calls and
# want their own layout.
option(DRALIN_HARDENING "Build with Debian's hardening flags" ON)
if(DRALIN_HARDENING AND NOT WIN32 AND NOT DRALIN_FUZZ AND NOT DRALIN_SANITIZE)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES CXX)
  # -U first: a compiler that already defines it would otherwise warn, and
  # warnings are errors here.
  add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fstack-protector-strong)
  add_link_options(-Wl,-z,relro,-z,now)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()
