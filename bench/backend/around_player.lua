-- wrk script: GetLeaderboardAroundPlayer on the all-time board, as the profile window asks it
-- (10 entries, display name and avatar). Each request uses one of the session tickets listed
-- one per line in the file MINDI_BENCH_TICKETS (made by run.sh with "admin ticket").
local path = os.getenv("MINDI_BENCH_TICKETS") or "tickets.txt"
local tickets = {}
for line in io.lines(path) do
  if #line > 0 then tickets[#tickets + 1] = line end
end

local body = '{"StatisticName":"HighScoreLeaderboard","MaxResultsCount":10,' ..
  '"ProfileConstraints":{"ShowDisplayName":true,"ShowAvatarUrl":true}}'

local requests = {}
local counter = 0
local next = 1

function setup(thread)
  counter = counter + 1
  thread:set("seed", counter)
end

function init(args)
  -- Pre-built requests, one per ticket, so the load tool spends its time sending.
  for i, t in ipairs(tickets) do
    requests[i] = wrk.format("POST", "/Client/GetLeaderboardAroundPlayer",
      {["Content-Type"] = "application/json", ["X-Authorization"] = t}, body)
  end
  next = (seed * 17) % #requests + 1
end

function request()
  local r = requests[next]
  next = next % #requests + 1
  return r
end

function done(summary, latency, requests)
  io.write(string.format("RESULT requests/s %.1f p50 %.3f ms p99 %.3f ms errors %d\n",
    summary.requests / (summary.duration / 1e6), latency:percentile(50) / 1000, latency:percentile(99) / 1000,
    summary.errors.status + summary.errors.connect + summary.errors.read + summary.errors.write + summary.errors.timeout))
end
