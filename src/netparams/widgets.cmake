# The network parameter dialog's widgets: included by this folder's CMakeLists.txt when the GUI is
# built.
add_library(vla_netparams_widgets STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ip_address_ctrl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/updata_net_param.cpp)
set_target_properties(vla_netparams_widgets PROPERTIES AUTOMOC ON)
target_include_directories(vla_netparams_widgets PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(vla_netparams_widgets
  PUBLIC vla_netparams vla_platform_qt Qt6::Widgets
  PRIVATE vla_i18n vla_warnings)
