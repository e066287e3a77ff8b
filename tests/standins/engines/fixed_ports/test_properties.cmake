# These tests use the tunnel's fixed loopback ports 2080, 2081 and 9090.
set(ZELMO_TEST_PROPERTIES RESOURCE_LOCK tunnel_ports)
# Child programs only, as in the folder above: no whole-binary run.
set(ZELMO_TEST_WHOLE_BINARY FALSE)
