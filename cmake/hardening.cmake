# The Linux build hardened as Debian builds its packages (dpkg-buildflags with
# hardening=+all, and what Debian 13 adds by default): fortified libc calls,
# stack protector, stack clash protection, control-flow protection (CET's
# indirect branch tracking and shadow stack marks), read-only relocations
# bound at start, and a position-independent program. (-Wall already warns of
# format faults; format-security is left out for the tests, which hand
# PrintText formats without arguments on purpose.) Not with the sanitizers
# (the asan preset, make fuzz): their runtimes replace the fortified calls and
# want their own layout.
option(DRALIN_HARDENING "Build with Debian's hardening flags" ON)
if(DRALIN_HARDENING AND NOT WIN32 AND NOT DRALIN_FUZZ AND NOT DRALIN_SANITIZE)
  include(CheckPIESupported)
  include(CheckCXXCompilerFlag)
  check_pie_supported(LANGUAGES CXX)
  # -U first: a compiler that already defines it would otherwise warn.
  add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fstack-protector-strong)
  # Where the compiler offers them: -fcf-protection is x86's alone, and
  # clang before 11 has no stack clash protection.
  check_cxx_compiler_flag(-fstack-clash-protection DRALIN_HAS_STACK_CLASH_PROTECTION)
  if(DRALIN_HAS_STACK_CLASH_PROTECTION)
    add_compile_options(-fstack-clash-protection)
  endif()
  check_cxx_compiler_flag(-fcf-protection DRALIN_HAS_CF_PROTECTION)
  if(DRALIN_HAS_CF_PROTECTION)
    add_compile_options(-fcf-protection)
    # The linker marks a program CET-ready only when every object it links
    # is, and Debian 12's C library start files (Scrt1.o, crti.o) carry no
    # mark: its glibc has no CET at all, so the marks do nothing there, while
    # with a glibc that has them (Debian 13) the start files are marked too.
    # Our own code is all built for it, so the mark is set outright.
    include(CheckLinkerFlag)
    check_linker_flag(CXX "LINKER:-z,ibt,-z,shstk" DRALIN_HAS_CET_MARKS)
    if(DRALIN_HAS_CET_MARKS)
      add_link_options("LINKER:-z,ibt,-z,shstk")
    endif()
  endif()
  add_link_options(-Wl,-z,relro,-z,now)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()
