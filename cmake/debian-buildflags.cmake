# The Debian package's build: the compiler and linker flags of Debian's
# dpkg-buildflags with every hardening feature (stack protector, fortified
# functions, read-only relocations with immediate binding, PIE, stack clash
# and control-flow protection), and a binary whose bytes depend on the
# sources alone, not on where they and the build directory lie.
find_program(SEGUNDOS_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
find_program(SEGUNDOS_OBJCOPY NAMES ${CMAKE_OBJCOPY} objcopy REQUIRED)

foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
  # Run in the source directory: its -ffile-prefix-map names the current one.
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
      ${SEGUNDOS_DPKG_BUILDFLAGS} --get ${kind}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    OUTPUT_VARIABLE debian_${kind}
    OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# What a newer dpkg's hardening=+all adds, where this compiler has it:
# probes for large stack frames (stack clash), control-flow protection
# (x86's endbr64 and shadow stack marks), and fortified functions whose
# buffer sizes are known only at run time (_FORTIFY_SOURCE=3).
include(CheckCXXCompilerFlag)
foreach(flag -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "SEGUNDOS_HAS${flag}" has)
  check_cxx_compiler_flag(${flag} ${has})
  if(${has})
    string(APPEND debian_CXXFLAGS " ${flag}")
  endif()
endforeach()
string(REPLACE "-D_FORTIFY_SOURCE=2" "-D_FORTIFY_SOURCE=3" debian_CPPFLAGS "${debian_CPPFLAGS}")

# The build directory's path goes too (the debug information's compilation
# directory, which the build ID covers). Given last, it is matched first by
# GCC when the build directory lies within the sources.
string(APPEND CMAKE_CXX_FLAGS " ${debian_CPPFLAGS} ${debian_CXXFLAGS}"
  " -ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=build")
string(APPEND CMAKE_EXE_LINKER_FLAGS " ${debian_LDFLAGS}")

# The compiler's and the C runtime's version strings, which Debian's tools
# strip from packaged binaries (lintian: binary-has-unneeded-section).
add_custom_command(TARGET segundos POST_BUILD
  COMMAND ${SEGUNDOS_OBJCOPY} --remove-section=.comment $<TARGET_FILE:segundos>
  VERBATIM)
