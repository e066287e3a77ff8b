// Converts world-atlas's countries-110m.json (TopoJSON of the public-domain Natural Earth 1:110m
// admin-0 countries) into the GeoJSON FeatureCollection the app's map reads:
//   node convert_world_atlas.mjs OUTPUT.geo.json
// Coordinates are rounded to 0.01 degree (well under a pixel at the map's largest zoom) to keep
// the asset small. Antarctica is left out: under the projection's 85 degree clamp it would be a
// band along the whole bottom edge and no server is ever there.
import { readFileSync, writeFileSync, renameSync } from "node:fs";
import { createRequire } from "node:module";
import { feature } from "topojson-client";

const output = process.argv[2];
if (!output) {
  console.error("usage: node convert_world_atlas.mjs OUTPUT.geo.json");
  process.exit(2);
}

const require = createRequire(import.meta.url);
const topology = JSON.parse(readFileSync(require.resolve("world-atlas/countries-110m.json"), "utf8"));
const collection = feature(topology, topology.objects.countries);

const round = (value) => Math.round(value * 100) / 100;
const roundRing = (ring) => ring.map(([lon, lat]) => [round(lon), round(lat)]);

const features = [];
for (const item of collection.features) {
  const name = item.properties?.name ?? "";
  if (name === "Antarctica" || !item.geometry) continue;
  const { type, coordinates } = item.geometry;
  let rounded;
  if (type === "Polygon") rounded = coordinates.map(roundRing);
  else if (type === "MultiPolygon") rounded = coordinates.map((polygon) => polygon.map(roundRing));
  else continue;
  features.push({ type: "Feature", id: item.id, properties: { name }, geometry: { type, coordinates: rounded } });
}

const text = JSON.stringify({ type: "FeatureCollection", features }) + "\n";
writeFileSync(output + ".tmp", text);
renameSync(output + ".tmp", output);
console.log(`${output}: ${features.length} countries, ${text.length} bytes`);
