# The window (Qt Widgets): the form and its handlers, and the vornbench
# executable. Included by app/CMakeLists.txt when Qt is found.
add_library(app_window STATIC
  tform1.cpp
  form1.ui
)
set_target_properties(app_window PROPERTIES AUTOUIC ON AUTOMOC ON)
# tform1.h includes the class uic makes from form1.ui.
target_include_directories(app_window PUBLIC ${CMAKE_SOURCE_DIR}
  ${CMAKE_CURRENT_BINARY_DIR}/app_window_autogen/include)
target_link_libraries(app_window PUBLIC app_core host_widgets inspect inspect_ticks Qt6::Widgets)

add_executable(vornbench main.cpp)
target_link_libraries(vornbench PRIVATE app_window)
