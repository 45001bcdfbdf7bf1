-- wrk script: every request uploads a time for one of 5000 names. A name always comes from
-- the same device, so no upload is refused as taken; scores fall, so most uploads store a
-- better time (a real write) rather than keeping the old one.
local threads = {}
local next_id = 0

function setup(thread)
  thread:set("id", next_id)
  next_id = next_id + 1
end

function init(args)
  counter = 0
end

function request()
  counter = counter + 1
  local n = (id * 7919 + counter) % 5000
  local score = 1000000000 - counter
  local body = string.format('{"name":"bench%d","score":%d,"device":"bench-device-%08d"}',
                             n, score, n)
  return wrk.format("POST", nil, {["Content-Type"] = "application/json"}, body)
end
