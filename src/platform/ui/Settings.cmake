# The settings file class and the protected password, included by this folder's CMakeLists.txt.
add_library(orbu_settings STATIC
  ${CMAKE_CURRENT_LIST_DIR}/IniFiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Protect.cpp
)
target_include_directories(orbu_settings PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(orbu_settings PUBLIC orbu_platform crypt32)
