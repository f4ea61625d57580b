// The simulator's ONVIF devices as a client no one here wrote sees them: the npm package "onvif",
// through its public API only. Discovery (when the test runs inside its own network namespace),
// a connection with the digest login, GetDeviceInformation, GetNetworkInterfaces and SystemReboot.
// Prints one "ok ..." line per fact and exits non-zero at the first thing it cannot understand.
//
//   node onvif_third_party.js <node_modules dir> <service port> <password> <expected address>...
'use strict';
const path = require('path');
const [modules, port, password, ...expected] = process.argv.slice(2);
const onvif = require(path.join(modules, 'onvif'));
const discover = process.env.VLA_ONVIF_DISCOVER === '1';

function fail(what, err) {
  console.log('FAIL ' + what + ': ' + (err && err.message ? err.message : String(err)));
  process.exit(1);
}

function call(cam, method, ...args) {
  return new Promise((resolve, reject) => {
    cam[method](...args, (err, result) => (err ? reject(err) : resolve(result)));
  });
}

async function discovered() {
  if (!discover) {
    console.log('skip discovery (no network namespace of our own)');
    return expected;
  }
  const found = await new Promise((resolve, reject) => {
    onvif.Discovery.probe({timeout: 4000, resolve: false}, (err, list) => (err ? reject(err) : resolve(list)));
  });
  const hosts = [];
  for (const info of found) {
    const match = info.probeMatches && info.probeMatches.probeMatch;
    const xaddrs = match && match.XAddrs;
    if (!xaddrs) fail('discovery', 'a match without XAddrs: ' + JSON.stringify(info));
    hosts.push(new URL(String(xaddrs).split(' ')[0]).hostname);
  }
  for (const ip of expected) if (!hosts.includes(ip)) fail('discovery', ip + ' not found among ' + hosts);
  console.log('ok discovery ' + hosts.sort().join(' '));
  return expected;
}

async function main() {
  const hosts = await discovered();
  for (const hostname of hosts) {
    const cam = new onvif.Cam({hostname, port: Number(port), username: 'admin', password, autoconnect: false});
    try {
      await call(cam, 'connect');
    } catch (err) {
      fail('connect ' + hostname, err);
    }
    console.log('ok connect ' + hostname);
    const info = await call(cam, 'getDeviceInformation').catch((err) => fail('GetDeviceInformation ' + hostname, err));
    if (!info || !info.manufacturer || !info.model || !info.firmwareVersion) fail('GetDeviceInformation', JSON.stringify(info));
    console.log('ok info ' + hostname + ' ' + info.manufacturer + ' / ' + info.model + ' / ' + info.firmwareVersion);
    const nics = await call(cam, 'getNetworkInterfaces').catch((err) => fail('GetNetworkInterfaces ' + hostname, err));
    const text = JSON.stringify(nics);
    if (!text.includes(hostname)) fail('GetNetworkInterfaces', 'no ' + hostname + ' in ' + text);
    console.log('ok interfaces ' + hostname);
  }
  const last = new onvif.Cam({hostname: hosts[0], port: Number(port), username: 'admin', password, autoconnect: false});
  await call(last, 'connect').catch((err) => fail('connect for reboot', err));
  const message = await call(last, 'systemReboot').catch((err) => fail('SystemReboot', err));
  console.log('ok reboot ' + hosts[0] + ' ' + JSON.stringify(message));
  // A wrong password must be refused, not taken.
  const wrong = new onvif.Cam({hostname: hosts[1] || hosts[0], port: Number(port), username: 'admin',
    password: password + 'x', autoconnect: false});
  const refused = await call(wrong, 'connect').then(() => call(wrong, 'getDeviceInformation')).then(
      () => false, () => true);
  if (!refused) fail('wrong password', 'taken');
  console.log('ok wrong-password refused');
  process.exit(0);
}

main().catch((err) => fail('unexpected', err));
