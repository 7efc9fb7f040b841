// The upper layer, which may use the lower one.
int zephLowerLayerFunction();

int zephUpperLayerFunction() {
  return 1;
}
int zephUpperUsesLower() {
  return zephLowerLayerFunction();
}
