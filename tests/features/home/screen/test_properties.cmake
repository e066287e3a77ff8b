# The home screen through the real app against the local service, the stand-in engines and the
# stand-in commands, offscreen; the tunnel holds the fixed loopback ports 2080, 2081 and 9090.
set(ZELMO_TEST_PROPERTIES RESOURCE_LOCK tunnel_ports)
set(ZELMO_TEST_LIBRARIES app_test_support local_service)
target_compile_definitions(${name} PRIVATE ZELMO_TEST_WIDGETS)
target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/features/home)
target_sources(${name} PRIVATE
  ${CMAKE_SOURCE_DIR}/tests/core/vpn/tunnel/tunnel_fixture.cpp
  ${CMAKE_SOURCE_DIR}/tests/core/vpn/kill_switch_fixture.cpp)
