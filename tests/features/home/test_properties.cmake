# The connection controller's tests bring the tunnel up on its fixed loopback ports 2080, 2081 and
# 9090; the local service plays the backend, the subscription, the IP-echo, geolocation and
# HTTP-204 services. The tunnel tests' fixtures (stand-in engines installed, a VLESS server, the
# firewall scripts of the kill switch) serve here as they are.
set(ZELMO_TEST_PROPERTIES RESOURCE_LOCK tunnel_ports)
set(ZELMO_TEST_LIBRARIES zelmo_app local_service)
target_sources(${name} PRIVATE
  ${CMAKE_SOURCE_DIR}/tests/core/vpn/tunnel/tunnel_fixture.cpp
  ${CMAKE_SOURCE_DIR}/tests/core/vpn/kill_switch_fixture.cpp)
