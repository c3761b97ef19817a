--TEST--
The info page: the version, "tessarin support" / "enabled" and the settings, with values from -d; phpversion() gives the same version
--INI--
tessarin.ORBDebugLevel=2
tessarin.ORBIIOPAddr=inet:127.0.0.1:0
--FILE--
<?php
echo phpversion('tessarin'), "\n";
phpinfo(INFO_MODULES);
?>
--EXPECTF--
%d.%d.%d
%A
tessarin

Version => %d.%d.%d

tessarin support => enabled

Directive => Local Value => Master Value
tessarin.ORBNoIIOPServer => 0 => 0
tessarin.ORBImplRepoAddr => no value => no value
tessarin.ORBImplRepoIOR => no value => no value
tessarin.ORBIfaceRepoAddr => no value => no value
tessarin.ORBIfaceRepoIOR => no value => no value
tessarin.ORBNamingAddr => no value => no value
tessarin.ORBNamingIOR => no value => no value
tessarin.ORBIIOPAddr => inet:127.0.0.1:0 => inet:127.0.0.1:0
tessarin.ORBDebugLevel => 2 => 2
tessarin.ORBMemTrace => 0 => 0
tessarin.ServeAttributes => 0 => 0
tessarin.ORBNativeCharCodeSet => UTF-8 => UTF-8
tessarin.CallTimeout => 60000 => 60000
tessarin.ConnectTimeout => 0 => 0
tessarin.AllowTransports => tcp => tcp
tessarin.SSLCAFile => no value => no value
tessarin.SSLKeyFile => no value => no value
tessarin.SSLKeyPasswordFile => no value => no value
tessarin.SSLVerifyPeer => 1 => 1
tessarin.SSLListen => no value => no value
tessarin.SSLOnly => 0 => 0
tessarin.IdleConnectionTimeout => 0 => 0
tessarin.PublishAddress => no value => no value
tessarin.RetryTransient => 0 => 0
tessarin.EmbeddedRepository => no value => no value
tessarin.EmbeddedRepositoryTimeLimit => 30 => 30
tessarin.EmbeddedRepositoryMemoryLimit => 1024 => 1024
tessarin.InterfaceCacheTTL => 0 => 0
tessarin.ExtendedTypes => 0 => 0
tessarin.Exceptions => 0 => 0
tessarin.StrictTypes => 0 => 0
tessarin.NullReferences => 0 => 0
zpp.AbortOnException => 0 => 0
%A
