# brisquel_gui_program(<target>)
#
# Makes <target> a windowed program: on Windows its header names the GUI
# subsystem, so no console window opens beside it, and its entry point is
# wWinMain (each such program defines one under _WIN32 and main elsewhere).
# Elsewhere nothing changes. The window program and the Windows core build's
# probe of this very function (tests/windows) both go through here.
function(brisquel_gui_program target)
  set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
  if(MINGW)
    # MinGW-w64 calls wWinMain of a GUI program only with -municode; without
    # it the C runtime looks for the ANSI WinMain.
    target_link_options(${target} PRIVATE -municode)
  endif()
endfunction()
