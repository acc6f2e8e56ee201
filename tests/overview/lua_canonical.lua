-- Prints the Corvane table of a saved-variables file in a canonical form that does not depend
-- on table order, for comparison with the program's own reader.
local function hex(s)
  return (s:gsub('.', function(c) return string.format('%02x', c:byte()) end))
end
local function num(v)
  local i = math.tointeger(v)
  if i then return 'i' .. string.format('%d', i) end
  return 'f' .. string.format('%.17g', v)
end
local function canon(v)
  local t = type(v)
  if t == 'string' then return 's' .. hex(v) end
  if t == 'number' then return num(v) end
  if t == 'boolean' then return v and 'b1' or 'b0' end
  if t == 'table' then
    local items = {}
    for k, x in pairs(v) do items[#items + 1] = canon(k) .. '=' .. canon(x) end
    table.sort(items)
    return '{' .. table.concat(items, ',') .. '}'
  end
  error('unexpected ' .. t)
end
dofile(arg[1])
io.write(canon(Corvane))
