# The Qt widgets of the device list: included by this folder's CMakeLists.txt when the GUI is built.
add_library(vla_listview_widgets STATIC
  ${CMAKE_CURRENT_LIST_DIR}/art.cpp
  ${CMAKE_CURRENT_LIST_DIR}/device_list_table_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/my_list_ctrl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/my_header_ctrl_ex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/edit_ex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/progress_ctrl_ex.cpp
  ${PROJECT_SOURCE_DIR}/resources/art/art.qrc)
set_target_properties(vla_listview_widgets PROPERTIES AUTOMOC ON AUTORCC ON)
target_include_directories(vla_listview_widgets PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(vla_listview_widgets
  PUBLIC vla_listview_model vla_platform_qt Qt6::Widgets
  PRIVATE vla_warnings)
