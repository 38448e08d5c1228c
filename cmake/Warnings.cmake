# Every target of the project builds with these warnings and none may be left.
if(MSVC)
  # The sources are UTF-8 (the user's texts are Chinese string literals).
  add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:/W4;/utf-8>")
else()
  add_compile_options(-Wall -Wextra)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC 12 warns about std::variant/optional copies it cannot see through.
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-maybe-uninitialized>)
endif()
