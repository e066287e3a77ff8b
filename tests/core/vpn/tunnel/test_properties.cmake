# The tunnel runs on its fixed loopback ports 2080, 2081 and 9090; the local service plays the
# IP-echo service the readiness probe reaches through it.
set(ZELMO_TEST_PROPERTIES RESOURCE_LOCK tunnel_ports)
set(ZELMO_TEST_LIBRARIES local_service)
