-- session.lua: the part of tessavine-ardour that runs inside Ardour 7.3's headless Lua
-- interpreter (ardour7-lua). One run is one step:
--
--   ardour7-lua session.lua JOB RESULTS
--
-- JOB holds "key<TAB>value" lines (step, session_dir, session_name, track, plugin, module,
-- rate, bpm, out_dir, frames) and "set<TAB>norm|plain<TAB>VALUE<TAB>NAME-or-#INDEX" lines.
--
-- Steps:
--   info    create a session, add the plug-in, apply the settings, list the parameters
--   create  create a session, add the plug-in on a MIDI track, apply the settings, save
--   render  load the saved session, apply the settings, list the parameters, export a WAV
--
-- RESULTS receives one fact per line, flushed at once: Ardour 7.3 sometimes crashes while it
-- shuts down, and the lines written before must survive. A run that cannot succeed on a retry
-- ends with "FATAL code=N msg=..."; a finished step ends with "OK <step>".

local job_path, results_path = arg[1], arg[2]

-- The export preset installed next to the session configuration (24-bit WAV, session rate,
-- no dither, no normalising); see export/tessavine-wav24.preset.
local EXPORT_PRESET = "7e55a71e-0d1c-4f2e-9b3a-5e55a71e0024"

local results = assert(io.open(results_path, "w"))

local function fact(line)
  results:write(line, "\n")
  results:flush()
  print(line)
end

local function quote(s)
  s = tostring(s or "")
  return '"' .. s:gsub('\\', '\\\\'):gsub('"', '\\"'):gsub('\n', '\\n'):gsub('\t', '\\t') .. '"'
end

local function fatal(code, message)
  fact(string.format("FATAL code=%d msg=%s", code, quote(message)))
  results:close()
  error(message, 0)
end

local function fixed(v) return string.format("%.6f", v) end

---------------------------------------------------------------------------- the job

local job, settings = {}, {}
do
  local f = io.open(job_path, "r")
  if not f then fatal(2, "cannot read the job file " .. tostring(job_path)) end
  for line in f:lines() do
    local how, value, name = line:match("^set\t(%a+)\t([^\t]*)\t(.*)$")
    if how then
      settings[#settings + 1] = { how = how, value = value, name = name }
    else
      local key, v = line:match("^([%w_]+)\t(.*)$")
      if key then job[key] = v end
    end
  end
  f:close()
end

local step = job.step
local rate = tonumber(job.rate)
local bpm = tonumber(job.bpm or "120")
local frames = tonumber(job.frames or "0")

---------------------------------------------------------------------------- parameters

-- Every input parameter of the plug-in with Ardour's range (plain values) and its value.
local function read_parameters(proc)
  local plugin = proc:to_insert():plugin(0)
  local list = {}
  for i = 0, plugin:parameter_count() - 1 do
    if plugin:parameter_is_input(i) then
      local _, refs = plugin:get_parameter_descriptor(i, ARDOUR.ParameterDescriptor())
      local d = refs[2]
      local plain = ARDOUR.LuaAPI.get_processor_param(proc, i, true)
      local span = d.upper - d.lower
      local kind = "continuous"
      if d.toggled then kind = "toggle"
      elseif d.enumeration then kind = "enum"
      elseif d.rangesteps > 1 then kind = "steps" .. d.rangesteps end
      list[#list + 1] = {
        index = i, name = d.label, lower = d.lower, upper = d.upper, plain = plain, kind = kind,
        normalised = span > 0 and (plain - d.lower) / span or 0,
        default = span > 0 and (d.normal - d.lower) / span or 0,
      }
    end
  end
  return list
end

local function print_parameters(list, tag)
  for _, p in ipairs(list) do
    fact(string.format("%s %d %s %s plain=%s default=%s range=%s..%s kind=%s", tag, p.index, quote(p.name),
      fixed(p.normalised), fixed(p.plain), fixed(p.default), fixed(p.lower), fixed(p.upper), p.kind))
  end
end

-- "#INDEX", else the exact name, else the name ignoring case; one match only.
local function find_parameter(list, key)
  local index = key:match("^#(%d+)$")
  if index then
    for _, p in ipairs(list) do if p.index == tonumber(index) then return p end end
    return nil, "no input parameter with index " .. index
  end
  local function matches(same)
    local hits = {}
    for _, p in ipairs(list) do if same(p.name) then hits[#hits + 1] = p end end
    return hits
  end
  local hits = matches(function(name) return name == key end)
  if #hits == 0 then hits = matches(function(name) return name:lower() == key:lower() end) end
  if #hits == 1 then return hits[1] end
  if #hits > 1 then return nil, "parameter name " .. quote(key) .. " is ambiguous; use #INDEX" end
  return nil, "unknown parameter " .. quote(key)
end

local function apply_settings(proc)
  if #settings == 0 then return 0 end
  local list = read_parameters(proc)
  for _, s in ipairs(settings) do
    local p, problem = find_parameter(list, s.name)
    if not p then fatal(4, problem) end
    local v = tonumber(s.value)
    if not v or v ~= v then fatal(4, "value " .. quote(s.value) .. " for " .. quote(s.name) .. " is not a number") end
    local plain = v
    if s.how == "norm" then
      if v < 0 or v > 1 then fatal(4, "normalised value " .. s.value .. " for " .. quote(s.name) .. " is outside 0..1") end
      -- Ardour keeps plain values; for JUCE plug-ins plain and normalised are the same range.
      plain = p.lower + v * (p.upper - p.lower)
    elseif plain < math.min(p.lower, p.upper) or plain > math.max(p.lower, p.upper) then
      fatal(4, "plain value " .. s.value .. " for " .. quote(s.name) .. " is outside " .. p.lower .. ".." .. p.upper)
    end
    if not ARDOUR.LuaAPI.set_processor_param(proc, p.index, plain) then
      fatal(4, "Ardour refused the value " .. s.value .. " for " .. quote(s.name))
    end
    fact(string.format("SET %d %s %s plain=%s", p.index, quote(p.name), s.how == "norm" and fixed(v) or "-", fixed(plain)))
  end
  -- Reading back syncs the VST3 controller; a few process cycles hand the values to the
  -- processor before the state is saved or the export starts.
  read_parameters(proc)
  ARDOUR.LuaAPI.wait_for_process_callback(8, 2000)
  return #settings
end

---------------------------------------------------------------------------- the plug-in

local function describe_plugin(proc)
  local insert = proc:to_insert()
  local plugin = insert:plugin(0)
  local info = plugin:get_info()
  local list = read_parameters(proc)
  fact(string.format("PLUGIN name=%s type=%s params=%d uid=%s maker=%s instrument=%s path=%s",
    quote(plugin:name()), ARDOUR.PluginType.name(insert:type()), #list, quote(plugin:unique_id()),
    quote(plugin:maker()), tostring(insert:is_instrument()),
    quote(info and not info:isnil() and info.path or "")))
  return list
end

local function check_plugin(proc)
  if proc:isnil() then fatal(3, "the track carries no plug-in (not in Ardour's scan cache?)") end
  local insert = proc:to_insert()
  if insert:isnil() then fatal(3, "the track's first processor is not a plug-in") end
  if insert:type() ~= ARDOUR.PluginType.VST3 then
    fatal(3, "the plug-in is no VST3 but " .. ARDOUR.PluginType.name(insert:type()))
  end
  local plugin = insert:plugin(0)
  if plugin:name() ~= job.plugin and plugin:unique_id() ~= job.plugin then
    fatal(3, "the track carries " .. quote(plugin:name()) .. ", not " .. quote(job.plugin))
  end
end

local function add_instrument_track()
  local info = ARDOUR.LuaAPI.new_plugin_info(job.plugin, ARDOUR.PluginType.VST3)
  if info:isnil() then
    local known = {}
    for p in ARDOUR.LuaAPI.list_plugins():iter() do
      if p.type == ARDOUR.PluginType.VST3 then known[#known + 1] = quote(p.name) end
    end
    fatal(3, "Ardour knows no VST3 plug-in " .. quote(job.plugin) .. "; it knows: " ..
      (#known > 0 and table.concat(known, ", ") or "none"))
  end
  -- Another bundle of the same name on the search path must not stand in for the one under test.
  if (job.module or "") ~= "" and info.path ~= job.module then
    fatal(3, "plug-in " .. quote(job.plugin) .. " resolves to " .. quote(info.path) .. ", not to " .. quote(job.module))
  end
  local tracks = Session:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1),
    ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2), true, info, nil, nil, 1, job.track,
    ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
  if tracks:size() ~= 1 then fatal(6, "Ardour did not create the instrument track") end
  local proc = tracks:front():nth_plugin(0)
  check_plugin(proc)
  return tracks:front(), proc
end

-- Ardour connects a new track to the master bus from a background thread, which a save right
-- after creating the track can miss (the session then renders silence): connect explicitly.
local function connect_to_master(route)
  local outputs, master = route:output(), Session:master_out():input()
  local n, m = outputs:n_ports():n_audio(), master:n_ports():n_audio()
  if n == 0 or m == 0 then fatal(6, "the track or the master bus has no audio ports") end
  local made = 0
  for c = 0, n - 1 do
    local port, target = outputs:audio(c), master:audio(c % m)
    if not port:connected_to(target:name()) then
      outputs:connect(port, target:name(), nil)
      made = made + 1
    end
    if not port:connected_to(target:name()) then fatal(6, "cannot connect " .. port:name() .. " to " .. target:name()) end
  end
  fact(string.format("ROUTING outputs=%d master_inputs=%d connected_now=%d", n, m, made))
end

local function check_rate()
  local actual = Session:nominal_sample_rate()
  fact(string.format("SESSION rate=%d block=%d", actual, Session:get_block_size()))
  if actual ~= rate then fatal(6, "the session runs at " .. actual .. " Hz, not at " .. rate .. " Hz") end
end

local function count_notes(track)
  local regions, notes = 0, 0
  for region in track:playlist():region_list():iter() do
    regions = regions + 1
    local midi = region:to_midiregion()
    if not midi:isnil() then
      for _ in ARDOUR.LuaAPI.note_list(midi:model()):iter() do notes = notes + 1 end
    end
  end
  fact(string.format("REGION regions=%d notes=%d", regions, notes))
end

---------------------------------------------------------------------------- steps

if step == "info" or step == "create" then
  if not create_session(job.session_dir, job.session_name, rate) then fatal(6, "create_session failed") end
  check_rate()
  if step == "create" and bpm ~= 120 then
    local map = Temporal.TempoMap.write_copy()
    map:set_tempo(Temporal.Tempo(bpm, bpm, 4), Temporal.timepos_t(0))
    Temporal.TempoMap.update(map)
  end
  local route, proc = add_instrument_track()
  describe_plugin(proc)
  local n = apply_settings(proc)
  if step == "info" then
    print_parameters(read_parameters(proc), "PARAM")
    fact("OK info")
  else
    connect_to_master(route)
    print_parameters(read_parameters(proc), "SAVED")
    Session:save_state("", false, false, false, false, false)
    fact(string.format("OK create set=%d", n))
  end

elseif step == "render" then
  if not load_session(job.session_dir, job.session_name) then fatal(6, "load_session failed") end
  check_rate()
  local route = Session:route_by_name(job.track)
  if route:isnil() then fatal(6, "track " .. quote(job.track) .. " is missing after the reload") end
  local track = route:to_track()
  local proc = track:nth_plugin(0)
  check_plugin(proc)
  connect_to_master(route)
  describe_plugin(proc)
  local n = apply_settings(proc)
  print_parameters(read_parameters(proc), "PARAM")
  count_notes(track)
  local export = Session:simple_export()
  if not export:set_preset(EXPORT_PRESET) then fatal(6, "the export preset " .. EXPORT_PRESET .. " is missing") end
  export:set_folder(job.out_dir)
  export:set_name("render")
  export:set_range(0, frames)
  if not export:run_export() then fatal(7, "run_export failed") end
  fact(string.format("EXPORTED %s set=%d", quote(job.out_dir .. "/render.wav"), n))
  fact("OK render")

else
  fatal(2, "unknown step " .. tostring(step))
end
results:close()
