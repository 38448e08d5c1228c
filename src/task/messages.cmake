# Failure messages and object keys: pure functions that task processing calls.
# Kept as their own library so they build and test without the manager.
add_library(brisquel_task_messages
  ${CMAKE_CURRENT_LIST_DIR}/classify.cpp
  ${CMAKE_CURRENT_LIST_DIR}/keys.cpp
)
target_link_libraries(brisquel_task_messages PUBLIC brisquel_base)
