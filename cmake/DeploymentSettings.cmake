# Values the service operator chooses. The defaults point at the development stack in
# devstack/, so a plain build talks to it; a release build overrides them.
set(VANTREL_DRIVE_C_DEFAULT "/var/lib/vantrel/drive_c" CACHE STRING "Directory that stands in for drive C: on Linux")
# Entropy of machine-protected text: 18 ASCII characters, never changed once released,
# since text protected with one value reads back only with the same value.
set(VANTREL_PROTECTION_ENTROPY "Vantrel-Corlix-v1!" CACHE STRING "Entropy text of machine-protected files")
add_compile_definitions(VANTREL_PROTECTION_ENTROPY="${VANTREL_PROTECTION_ENTROPY}")

# The service's API: primary base URL, further bases tried after it (comma-separated) and
# the address of a development backend that may need the WSL relay. Compiled into app
# through app/api/api_deployment.h.in.
set(VANTREL_API_BASE_URL "https://10.77.0.1:8443" CACHE STRING "Primary API base URL")
set(VANTREL_API_FALLBACK_BASE_URLS "https://10.77.0.1:9443" CACHE STRING "Further API base URLs, comma-separated")
set(VANTREL_DEV_BACKEND_ADDRESS "10.77.0.1" CACHE STRING "IPv4 address of the development backend (WSL relay)")
# A certificate authority (PEM file) the API client trusts besides the system's: the
# development stack's <stack dir>/ca/ca.crt. The environment variable of the same name
# replaces it at run time, since each stack makes its own authority when it comes up.
set(VANTREL_EXTRA_CA_FILE "" CACHE FILEPATH "Extra certificate authority file trusted by the API client")
# The three built-in fallback servers (Netherlands #1, Netherlands #2, London #1, in this
# order) as id=host pairs, comma-separated; the client lists them when the catalogue cannot
# be loaded. Compiled into app through app/servers/servers_deployment.h.in.
set(VANTREL_FALLBACK_SERVERS "nl-ams-1=10.77.0.31,nl-ams-2=10.77.0.32,gb-lon-1=10.77.0.33"
    CACHE STRING "Fallback servers: id=host for Netherlands #1, Netherlands #2 and London #1")
# The web page of the WireGuard project that offers the Windows installer: opened when
# WireGuard is missing and winget cannot install it. Compiled into app through
# app/backend/backend_deployment.h.in.
set(VANTREL_WIREGUARD_INSTALL_PAGE "https://www.wireguard.com/install/" CACHE STRING "WireGuard's public installation page")
# The endpoint hosts that prove a stored configuration belongs to one of the fallback
# servers: id=host|host pairs, comma-separated. The current endpoint address, and the legacy
# addresses (comma-separated) rewritten to it in every configuration the client keeps.
set(VANTREL_ENDPOINT_TABLE "nl-ams-1=10.77.0.31|nl-ams-1.edge.vantrel.test,nl-ams-2=10.77.0.32|nl-ams-2.edge.vantrel.test,gb-lon-1=10.77.0.33,de-fra-1=10.77.0.34"
    CACHE STRING "Known endpoint hosts per fallback server: id=host|host, comma-separated")
set(VANTREL_CURRENT_ENDPOINT "10.77.0.31" CACHE STRING "Current endpoint address of the first fallback server")
set(VANTREL_LEGACY_ENDPOINTS "10.77.1.31,10.77.0.3" CACHE STRING "Legacy endpoint addresses rewritten to the current one")
# A configuration whose endpoint names this host belongs to another VPN service.
set(VANTREL_FOREIGN_ENDPOINT_HOST "engage.cloudflareclient.com" CACHE STRING "Endpoint host that marks a foreign configuration")
# The post-connect probe's two targets, tried in order, comma-separated: URLs that answer
# HTTP 204 only through the tunnel. The defaults are the development stack's tunnel-only
# endpoints; a release build sets
# "https://www.youtube.com/generate_204,https://i.ytimg.com/generate_204".
# Compiled into app through app/connection/connection_deployment.h.in.
set(VANTREL_PROBE_TARGETS "https://10.90.0.1/generate_204,https://10.90.0.2/generate_204"
    CACHE STRING "Post-connect probe URLs, comma-separated")
