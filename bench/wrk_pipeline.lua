-- wrk: 16 requests for the same path sent in one write, the token added
-- when UNDRA_HEADER_FILE names a file holding its header line. wrk counts
-- every reply, so its rate is requests, not writes.
local header = os.getenv("UNDRA_HEADER_FILE")
if header and header ~= "" then
    local f = assert(io.open(header, "r"))
    local name, value = f:read("*l"):match("^([^:]+):%s*(.-)%s*$")
    f:close()
    wrk.headers[name] = value
end
local batch
init = function(args)
    local r = {}
    for i = 1, 16 do r[i] = wrk.format(nil, nil, nil, nil) end
    batch = table.concat(r)
end
request = function() return batch end
