-- wrk script: guest logins of existing accounts with the game's full combined payload.
-- The accounts are the seeded "bench-0" .. "bench-(N-1)"; N comes from MINDI_BENCH_PLAYERS.
local players = tonumber(os.getenv("MINDI_BENCH_PLAYERS") or "1000000")

local template = '{"TitleId":"MINDI","CustomId":"bench-%d","CreateAccount":true,' ..
  '"InfoRequestParameters":{"GetUserVirtualCurrency":true,"GetUserData":true,"GetPlayerProfile":true,' ..
  '"GetPlayerStatistics":true,"GetTitleData":true,"GetUserAccountInfo":true,"GetUserInventory":false,' ..
  '"GetUserReadOnlyData":false,"GetCharacterInventories":false,"GetCharacterList":false,' ..
  '"ProfileConstraints":{"ShowAvatarUrl":true,"ShowDisplayName":true}}}'

local counter = 0

function setup(thread)
  counter = counter + 1
  thread:set("seed", counter)
end

function init(args)
  math.randomseed(seed * 7919)
end

function request()
  local body = string.format(template, math.random(0, players - 1))
  return wrk.format("POST", "/Client/LoginWithCustomID", {["Content-Type"] = "application/json"}, body)
end

function done(summary, latency, requests)
  io.write(string.format("RESULT requests/s %.1f p50 %.3f ms p99 %.3f ms errors %d\n",
    summary.requests / (summary.duration / 1e6), latency:percentile(50) / 1000, latency:percentile(99) / 1000,
    summary.errors.status + summary.errors.connect + summary.errors.read + summary.errors.write + summary.errors.timeout))
end
