-- wrk script: every request is a first upload, a new name from a new device, as when many
-- players finish their first run at once. Names and devices are unique per thread and request.
local next_id = 0

function setup(thread)
  thread:set("id", next_id)
  next_id = next_id + 1
end

function init(args)
  counter = 0
  -- Apart per wrk run, so a second run against the same board adds names instead of
  -- meeting the first run's.
  run = os.time() % 100000
end

function request()
  counter = counter + 1
  local body = string.format(
      '{"name":"n%d-%d-%d","score":%d,"device":"new-device-%d-%d-%d-0123456789"}',
      run, id, counter, 1000 + counter % 5000, run, id, counter)
  return wrk.format("POST", nil, {["Content-Type"] = "application/json"}, body)
end
