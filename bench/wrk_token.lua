-- wrk: every request carries the administrator token, read from the file
-- named by UNDRA_HEADER_FILE ("Authorization: Bearer ..." on one line), so
-- the token never shows in a process list.
local f = assert(io.open(os.getenv("UNDRA_HEADER_FILE"), "r"))
local name, value = f:read("*l"):match("^([^:]+):%s*(.-)%s*$")
f:close()
wrk.headers[name] = value
