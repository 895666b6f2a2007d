-- wrk: 16 requests for the same path sent in one write, each with the token
-- header wrk_token.lua adds. wrk counts every reply, so its rate is
-- requests, not writes.
local here = debug.getinfo(1, "S").source:match("^@(.*/)") or "./"
dofile(here .. "wrk_token.lua")
local batch
init = function(args)
    local r = {}
    for i = 1, 16 do r[i] = wrk.format(nil, nil, nil, nil) end
    batch = table.concat(r)
end
request = function() return batch end
