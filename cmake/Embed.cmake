# brisquel_embed(<target> <symbol> <file>)
#
# Compiles <file> into <target> as read-only bytes, reachable from C++ through
# base::EmbeddedResource (see src/base/resource.h) declared with
# BRISQUEL_DECLARE_RESOURCE(<symbol>). On Linux the bytes enter through an
# assembler .incbin, so no giant generated source is compiled; on Windows the
# same symbols come from an RCDATA resource loaded at start-up.
if(WIN32)
  enable_language(RC)
endif()

function(brisquel_embed target symbol file)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "brisquel_embed: ${file} does not exist (run scripts/deps)")
  endif()
  if(WIN32)
    # RCDATA resource named after the symbol; base::LoadWindowsResource finds it.
    set(rc "${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.rc")
    file(TO_NATIVE_PATH "${file}" native)
    string(REPLACE "\\" "\\\\" native "${native}")
    file(WRITE "${rc}" "${symbol} RCDATA \"${native}\"\n")
    set_source_files_properties("${rc}" PROPERTIES OBJECT_DEPENDS "${file}")
    # A resource object defines no symbol, so the linker would never take it
    # out of <target>'s archive: it is compiled once and handed to every
    # executable that links <target> as an object of its own.
    add_library(${target}_res_${symbol} OBJECT "${rc}")
    target_link_libraries(${target} INTERFACE $<TARGET_OBJECTS:${target}_res_${symbol}>)
    return()
  endif()
  set(asm "${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.S")
  file(WRITE "${asm}.in"
"    .section .rodata.${symbol},\"a\",@progbits
    .balign 16
    .global brisquel_res_${symbol}_begin
    .global brisquel_res_${symbol}_end
brisquel_res_${symbol}_begin:
    .incbin \"${file}\"
brisquel_res_${symbol}_end:
    .byte 0
    .section .note.GNU-stack,\"\",@progbits
")
  configure_file("${asm}.in" "${asm}" COPYONLY)
  set_source_files_properties("${asm}" PROPERTIES OBJECT_DEPENDS "${file}")
  target_sources(${target} PRIVATE "${asm}")
endfunction()
